#include "sound/sound_append.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "sound/sound_commands.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/sound_output.h"

namespace {

constexpr uint32_t kSBNG = MakeId("SBNG");
constexpr uint32_t kSDAT = MakeId("SDAT");
// The zero length that ends a list.
constexpr uint32_t kListEndSize = 2;

struct SoundAppendState {
    uint32_t writePosition;  // in the target's sample data
    uint32_t appended;       // samples appended to the target so far
    int lastTarget;
};

SoundAppendState g_append;

// A child block of a sound glob as offsets from the glob's start.
struct Child {
    uint32_t payload;
    uint32_t end;
};

bool FindChild(uint32_t id, uint8_t* glob, Child& child) {
    const uint8_t* block = FindBlockHook(id, glob);
    if (block == nullptr) return false;
    child.payload = static_cast<uint32_t>(block - glob) + kBlockHeaderSize;
    child.end = static_cast<uint32_t>(block - glob) + BlockSize(block);
    return true;
}

// Bytes of the whole records from pos on, up to the one that ends the list.
uint32_t ListBytes(const uint8_t* base, uint32_t pos, uint32_t end) {
    uint32_t at = pos;
    while (const uint32_t length = SoundRecordLength(base, at, end)) at += length;
    return at - pos;
}

// The target keeps the records that its playing list has not fired yet (or
// none when it does not play or its list is done), moved to the start of its
// list, and gains the source's records after them, each trigger raised by
// the samples appended before. A playing target goes on from the list's
// start.
void MergeCommandLists(int target, uint8_t* targetGlob, uint8_t* sourceGlob, int channel) {
    Child to, from;
    if (!FindChild(kSBNG, targetGlob, to) || !FindChild(kSBNG, sourceGlob, from)) return;
    PlaySoundRecord* playing = channel >= 0 ? &MutablePlaySoundRecord(channel) : nullptr;
    uint32_t kept = 0;
    uint32_t keptFrom = to.payload;
    if (playing != nullptr && playing->commandPosition > 0) {
        const auto position = static_cast<uint32_t>(playing->commandPosition);
        if (position < to.payload || position > to.end) DRISKERROR("Bad sound %d data", target);
        keptFrom = position;
        kept = ListBytes(targetGlob, keptFrom, to.end);
    }
    const uint32_t added = ListBytes(sourceGlob, from.payload, from.end);
    if (uint64_t{kept} + added + kListEndSize > to.end - to.payload) DRISKERROR("Bad sound %d data", target);

    uint8_t* list = targetGlob + to.payload;
    // Target and source may be one sound: every copy may overlap.
    std::memmove(list, targetGlob + keptFrom, kept);
    std::memmove(list + kept, sourceGlob + from.payload, added);
    WriteLE16(list + kept + added, 0);
    const uint32_t mergedEnd = kept + added;
    for (uint32_t at = kept; const uint32_t length = SoundRecordLength(list, at, mergedEnd); at += length)
        WriteLE32(list + at + 2, ReadLE32(list + at + 2) + g_append.appended);
    if (playing != nullptr) {
        playing->commandPosition = static_cast<int32_t>(to.payload);
        playing->commandEnd = static_cast<int32_t>(to.end);
    }
}

// Copies the source's samples into the target's data at the write position,
// going on at the data's start when they reach its end. Answers the count.
uint32_t AppendSamples(int target, int source, uint8_t* targetGlob, uint8_t* sourceGlob) {
    Child to, from;
    if (!FindChild(kSDAT, targetGlob, to)) DRISKERROR("Bad sound %d data", target);
    if (!FindChild(kSDAT, sourceGlob, from)) DRISKERROR("Bad sound %d data", source);
    const uint32_t size = to.end - to.payload;
    const uint32_t n = from.end - from.payload;
    // The ring holds at most its own size; a write position beyond it comes
    // from a target that was since loaded again smaller.
    if (n > size || g_append.writePosition > size) DRISKERROR("Bad sound %d data", target);
    uint8_t* data = targetGlob + to.payload;
    const uint8_t* samples = sourceGlob + from.payload;
    const uint32_t room = size - g_append.writePosition;
    if (n < room) {
        std::memmove(data + g_append.writePosition, samples, n);
        g_append.writePosition += n;
    } else {
        std::memmove(data + g_append.writePosition, samples, room);
        std::memmove(data, samples + room, n - room);
        g_append.writePosition = n - room;
    }
    return n;
}

}  // namespace

void AppendSoundData(int target, int source) {
    if (source == -1) {
        g_append.writePosition = 0;
        g_append.appended = 0;
        return;
    }
    if (target != g_append.lastTarget) {
        g_append.lastTarget = target;
        g_append.writePosition = 0;
        g_append.appended = 0;
    }
    StickGlobPair(kGlobSound, target, kGlobSound, source);
    uint8_t* targetGlob = FetchSoundGlob(target);
    uint8_t* sourceGlob = FetchSoundGlob(source);
    MergeCommandLists(target, targetGlob, sourceGlob, FindSoundChannel(target));
    g_append.appended += AppendSamples(target, source, targetGlob, sourceGlob);
    UnstickGlobPair(kGlobSound, target, kGlobSound, source);
    // The data may already be mixed into the queued output: mix it again.
    SoundOutput().RemixQueuedOutput();
}

void ResetSoundAppend() {
    g_append = SoundAppendState{};
}
