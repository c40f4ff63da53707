/*
 * Starting a chore resolves its number, turns chore and direction into a sequence entry and
 * applies it. The "AKCH" record for that entry gives each selected limb a mode and a run of the
 * "AKSQ" stream, and the limb's frame table ("AKSF") and condition table ("AKST") are looked up by
 * the run's start. AnimateActor later steps each limb with a non-zero type through StepLimb once
 * the actor's delay has run out, and asks for a redraw when a picture changed. All limb state
 * lives in the actor's record, and ResetLimbs clears it so that no limb plays.
 */
#include "world/animation.h"

#include <algorithm>
#include <span>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/anim_tokens.h"

namespace {

constexpr uint32_t kAKHD = MakeId("AKHD");
constexpr uint32_t kAKCH = MakeId("AKCH");
constexpr uint32_t kAKSF = MakeId("AKSF");
constexpr uint32_t kAKST = MakeId("AKST");
constexpr uint32_t kAKSQ = MakeId("AKSQ");
constexpr uint32_t kAKFO = MakeId("AKFO");

// "AKHD": the u16 sequence count at payload offset 4.
constexpr uint32_t kHeaderSequenceCountAt = 4;
// An "AKSF" entry is three u16 values: run start, frame table offset and entry count.
constexpr uint32_t kFrameTableEntryBytes = 6;
// An "AKST" entry is two u32 values: run start and condition table offset.
constexpr uint32_t kConditionTableEntryBytes = 8;

// Reads a sequence record of "AKCH" field by field, each read inside the
// block: a record that runs past it is bad data.
class SequenceReader {
public:
    // offset counts from the start of the payload, after the block header.
    SequenceReader(const uint8_t* akch, uint32_t offset, int entry, int actor, int costume)
        : payload_(akch + kBlockHeaderSize),
          size_(BlockSize(akch) - kBlockHeaderSize),
          at_(offset),
          entry_(entry),
          actor_(actor),
          costume_(costume) {}

    uint8_t U8() {
        Need(1);
        return payload_[at_++];
    }
    uint16_t U16() {
        Need(2);
        const uint16_t v = ReadLE16(payload_ + at_);
        at_ += 2;
        return v;
    }
    void Skip(uint32_t n) {
        Need(n);
        at_ += n;
    }

private:
    // The first test keeps the subtraction from wrapping, so at_ + n is never formed. For example,
    // size 10, at 9 and n 2 fails because 2 > 1.
    void Need(uint32_t n) const {
        if (at_ > size_ || n > size_ - at_)
            DRISKERROR("Sequence %d outside its AKCH block in actor %d costume %d", entry_, actor_, costume_);
    }

    const uint8_t* payload_;
    uint32_t size_;
    uint32_t at_;
    int entry_, actor_, costume_;
};

// The "AKSF" entry of the run starting at start: the limb's frame table.
void FindFrameTable(uint8_t* costume, uint16_t start, int actor, int costumeNumber, uint32_t* offset,
                    uint32_t* count) {
    // Without "AKSF" the limb gets offset 0 and count 0, which AnimateActor reads as an empty
    // table.
    const uint8_t* aksf = FindBlockHook(kAKSF, costume);
    if (aksf == nullptr) {
        *offset = 0;
        *count = 0;
        return;
    }
    // Trailing bytes too short for a whole entry are ignored.
    const uint32_t entries = (BlockSize(aksf) - kBlockHeaderSize) / kFrameTableEntryBytes;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = aksf + kBlockHeaderSize + i * kFrameTableEntryBytes;
        // The first entry with a matching start wins.
        if (ReadLE16(e) != start) continue;
        *offset = ReadLE16(e + 2);
        *count = ReadLE16(e + 4);
        return;
    }
    DRISKERROR("Sequence not found in actor %d costume %d", actor, costumeNumber);
}

// The "AKST" entry of the run starting at start: the limb's condition table.
uint32_t FindConditionTable(uint8_t* costume, uint32_t start, int actor) {
    const uint8_t* akst = FindBlockHook(kAKST, costume);
    // Without "AKST" the limb's condition table offset is 0.
    if (akst == nullptr) return 0;
    const uint32_t entries = (BlockSize(akst) - kBlockHeaderSize) / kConditionTableEntryBytes;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = akst + kBlockHeaderSize + i * kConditionTableEntryBytes;
        if (ReadLE32(e) == start) return ReadLE32(e + 4);
    }
    DRISKERROR("Sequence 0x%08x not found in actor %d costume", start, actor);
}

}  // namespace

void ResetLimbs(int actor) {
    ActorRecord& a = MutableActorRecord(actor);
    a.aux = AuxState{0, 0, 0, -1, -1};
    a.limbs.hidden = 0;
    for (int i = 0; i < kNumLimbs; ++i) {
        // Type 0 makes AnimateActor skip the limb, and sequence kNoSequence keeps StartAnim's turn
        // loop away from it.
        a.limbs.type[i] = 0;
        a.limbs.position[i] = kNoSequence;
        a.limbs.loopStart[i] = kNoSequence;
        a.limbs.end[i] = kNoSequence;
        a.limbs.sequence[i] = kNoSequence;
    }
}

void ApplySequence(int actor, int entry, uint32_t limbMask) {
    ActorRecord& a = MutableActorRecord(actor);
    const int costumeNumber = static_cast<int>(a.costume);
    uint8_t* costume = GetGlobAddr(kGlobCostume, costumeNumber);
    const uint8_t* akhd = FindBlockHook(kAKHD, costume);
    // The payload must reach past the u16 count at offset 4, so it needs at least 6 bytes.
    if (akhd == nullptr || BlockSize(akhd) < kBlockHeaderSize + kHeaderSequenceCountAt + 2)
        DRISKERROR("Actor %d costume %d missing AKHD block", actor, costumeNumber);
    // Negative entries and entries at or past the count are ignored without a report.
    if (entry < 0 || entry >= ReadLE16(akhd + kBlockHeaderSize + kHeaderSequenceCountAt)) return;

    // A costume without chores has no entry to apply.
    const uint8_t* akch = FindBlockHook(kAKCH, costume);
    if (akch == nullptr) return;
    // "AKCH" begins with one u16 record offset per entry, so entry 5 reads payload bytes 10 and
    // 11.
    SequenceReader table(akch, 2 * static_cast<uint32_t>(entry), entry, actor, costumeNumber);
    const uint16_t offset = table.U16();
    // An offset of 0 means the entry has no record.
    if (offset == 0) return;

    SequenceReader record(akch, offset, entry, actor, costumeNumber);
    // A record is a u16 limb mask followed, for each set bit from limb 0 on, by a u8 mode and, for
    // modes other than stop, hide and show, a u16 start and a u16 length.
    const uint16_t recordMask = record.U16();
    for (int i = 0; i < kNumLimbs; ++i) {
        const uint32_t bit = 0x8000u >> i;
        if ((recordMask & bit) == 0) continue;
        const uint8_t mode = record.U8();
        const bool hasRun = mode != kLimbModeStop && mode != kLimbModeHide && mode != kLimbModeShow;
        // Limbs outside limbMask still have their fields consumed, so the fields of later limbs
        // stay aligned.
        if ((limbMask & bit) == 0) {
            if (hasRun) record.Skip(4);
            continue;
        }
        // Hide and show only flip the limb's hidden bit and leave its run as it was.
        if (mode == kLimbModeHide) {
            a.limbs.hidden |= 1u << i;
            continue;
        }
        if (mode == kLimbModeShow) {
            a.limbs.hidden &= ~(1u << i);
            continue;
        }
        uint16_t start = 0, length = 0;
        if (hasRun) {
            start = record.U16();
            length = record.U16();
            FindFrameTable(costume, start, actor, costumeNumber, &a.limbs.frameTableOffset[i],
                           &a.limbs.frameTableCount[i]);
        }
        // A stop limb gets type 0 with start and length 0, so it stops stepping, and its frame
        // table fields are left untouched.
        a.limbs.type[i] = hasRun ? mode : 0;
        a.limbs.sequence[i] = static_cast<uint32_t>(entry);
        // The sum is taken in 32 bits, so start 0xFFF0 with length 0x20 gives 0x10010 instead of
        // wrapping.
        a.limbs.end[i] = uint32_t{start} + length;
        a.limbs.loopStart[i] = start;
        a.limbs.position[i] = start;
        a.limbs.conditionTableOffset[i] = FindConditionTable(costume, start, actor);
    }
}

void StartAnim(int actor, int chore, int direction) {
    TraceScope trace(kTraceStartAnim);
    CheckRange("StartAnim Illegal actor %d", actor, 1, kMaxActor);
    if (chore < 0 || chore > kMaxChore) DRISKERROR("Illegal chore %d, actor %d", chore, actor);
    if (direction < 0 || direction > 3) DRISKERROR("Illegal direction %d, actor %d", direction, actor);
    ActorRecord& a = MutableActorRecord(actor);
    // Chores 56 to 60 go through the actor's own chore table. For example, chore 57 becomes
    // a.chores[1].
    if (chore >= kChoreNumberInit && chore <= kChoreNumberTalkStop)
        chore = a.chores[chore - kChoreNumberInit];

    // Only an actor in the current room with a costume has its limbs changed. Any other actor only
    // gets its facing and restoreBackground updated.
    if (static_cast<int>(a.room) == CurrentRoom() && a.costume != 0) {
        // Loads the costume when it is not resident.
        GetGlobAddr(kGlobCostume, static_cast<int>(a.costume));
        a.animCounter = 0;
        a.redraw = 1;
        // Starting the actor's init chore clears every limb first, so limbs missing from its
        // record stop.
        if (chore == a.chores[kChoreInit]) ResetLimbs(actor);
        // The turn chore applies no entry of its own and only re-points the running limbs in the
        // loop below.
        if (chore != kChoreNumberTurn) {
            // Entry is chore × 4 + direction, so chore 3 in direction 2 is entry 14. The mask
            // 0xFFFF selects all 16 limbs.
            ApplySequence(actor, chore * 4 + direction, 0xFFFF);
            a.lastChore = static_cast<uint8_t>(chore);
        }
        // a.facing still holds the old direction here, because it is updated only after this
        // block.
        if (direction != a.facing) {
            // Every playing limb turns: the same chore in the new direction.
            for (int i = 0; i < kNumLimbs; ++i) {
                const uint32_t sequence = a.limbs.sequence[i];
                // The low two bits of an entry are its direction. Limbs already facing the new
                // direction, including those just set above, are skipped.
                if (sequence == kNoSequence || static_cast<int>(sequence & 3) == direction) continue;
                // Masking with 0xFC keeps the chore bits of the low byte. For example, entry 14
                // turned to direction 1 becomes 13, and the mask selects only limb i.
                ApplySequence(actor, static_cast<int>((sequence & 0xFC) | static_cast<uint32_t>(direction)),
                              0x8000u >> i);
            }
        }
    }
    a.facing = static_cast<uint8_t>(direction);
    a.restoreBackground = 1;
}

void AnimateActor(int actor) {
    if (actor == 0) return;
    ActorRecord& a = MutableActorRecord(actor);
    // Delay n steps on every n-th frame; delays 0 and 1 both every frame.
    ++a.animCounter;
    if (a.animCounter < a.animDelay) return;
    a.animCounter = 0;

    const int costumeNumber = static_cast<int>(a.costume);
    uint8_t* costume = GetGlobAddr(kGlobCostume, costumeNumber);
    if (costume == nullptr) DRISKERROR("Actor %d costume %d missing?", actor, costumeNumber);
    const uint8_t* aksq = FindBlockHook(kAKSQ, costume);
    if (aksq == nullptr) DRISKERROR("Actor %d costume %d missing AKSQ block", actor, costumeNumber);
    // The span covers the payload only, without the block header.
    const std::span<const uint8_t> tokens(aksq + kBlockHeaderSize, BlockSize(aksq) - kBlockHeaderSize);
    const uint8_t* akfo = FindBlockHook(kAKFO, costume);
    // Without "AKFO" each limb steps with an empty table and a count of 0.
    const uint32_t akfoSize = akfo != nullptr ? BlockSize(akfo) - kBlockHeaderSize : 0;

    // No step allocates, so the costume stays where it is for all limbs.
    bool changed = false;
    for (int i = 0; i < kNumLimbs; ++i) {
        if (a.limbs.type[i] == 0) continue;
        std::span<const uint8_t> frameTable;
        uint32_t frameCount = 0;
        if (akfo != nullptr) {
            // The table runs to the end of "AKFO"; each entry read is checked
            // against that.
            const uint32_t offset = std::min(a.limbs.frameTableOffset[i], akfoSize);
            frameTable = std::span<const uint8_t>(akfo + kBlockHeaderSize + offset, akfoSize - offset);
            frameCount = a.limbs.frameTableCount[i];
        }
        // A single changed limb is enough to ask for a redraw, and the remaining limbs still step.
        if (StepLimb(actor, i, tokens, frameTable, frameCount) != 0) changed = true;
        // The limit is the payload's size: a position at or past it names
        // no token.
        if (a.limbs.position[i] >= tokens.size())
            DRISKERROR("Actor %d costume %d limb %d state %d limit %d", actor, costumeNumber, i,
                       static_cast<int>(a.limbs.position[i]), static_cast<int>(tokens.size()));
    }
    if (changed) {
        a.redraw = 1;
        a.restoreBackground = 1;
    }
}
