#include "sound/speech_lines.h"

#include <climits>
#include <cstring>

#include "core/error_report.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "sound/speech_music.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"

namespace {

struct TalkieState {
    bool started = false;
    int file = kNoFile;  // the speech file, open from the first line on
    int32_t lastOffset = 0;
};

TalkieState g_talkie;

constexpr int kFullVolume = 255;

// The line plays on the speech channel at full volume; a line already
// queued is not queued again (its data in sound glob 1 is new already).
void QueueTalkie() {
    QueueSoundRequest(kTalkieSound, 0, GetGlobalVar(kVarSpeechChannel), kFullVolume, 0);
    g_talkie.started = true;
}

// The path of a loose speech line: a line named B.X lies in the file B.X of
// the folder B inside the talkie folder. False when it cannot be formed.
bool TalkieFilePath(char* path, const char* name) {
    if (!LooseFilePath(path, TLKPath(), name)) return false;
    char* dot = std::strrchr(path, '.');
    if (dot) *dot = 0;
    const size_t length = std::strlen(path);
    if (length + 1 + std::strlen(name) >= static_cast<size_t>(kMaxPathLength)) return false;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, std::strlen(name) + 1);
    return true;
}

}  // namespace

void PlayTalkieLine(int32_t offset, int32_t size, int32_t, int32_t) {
    if (offset == 0 || size == 0 || GetGlobalVar(kVarNoVoice) != 0) {
        g_talkie.started = false;
        return;
    }
    NukeGlob(kGlobSound, kTalkieSound);
    if (g_talkie.file == kNoFile) {
        g_talkie.file = PF_Open(SpeechFileName(), "rb", 0);
        if (g_talkie.file == kNoFile) DRISKERROR("Can't open %s", SpeechFileName());
    }
    PF_Seek(g_talkie.file, offset, kSeekStart);
    uint8_t* glob = AllocateGlob(kGlobSound, kTalkieSound, size);
    const int32_t got = PF_Read(g_talkie.file, glob, size);
    if (got != size) DRISKERROR("Talkie read failure at %d wanted %d bytes got %d", offset, size, got);
    g_talkie.lastOffset = offset;
    QueueTalkie();
}

void PlayTalkieFile(const char* name, int32_t, int32_t) {
    if (TLKPath()[0] == 0) return;
    char path[kMaxPathLength];
    const bool named = TalkieFilePath(path, name);
    OpenRoom(-1);
    int* slot = CurrentResourceFileVariable();
    *slot = named ? PF_Open(path, "rb", 0) : kNoFile;
    if (*slot == kNoFile) {
        g_talkie.started = false;
        return;
    }
    NukeGlob(kGlobSound, kTalkieSound);
    // The first block's size says how much to read; a file that ends with
    // the block gives a short read, which is kept.
    PF_ReadLong(*slot);
    const int64_t total = int64_t{PF_ReadLongBE(*slot)} + kBlockHeaderSize;
    // A size that no glob can hold makes the file unreadable.
    if (total > INT32_MAX) {
        OpenRoom(-1);
        g_talkie.started = false;
        return;
    }
    PF_Seek(*slot, -static_cast<int32_t>(kBlockHeaderSize), kSeekCurrent);
    uint8_t* glob = AllocateGlob(kGlobSound, kTalkieSound, static_cast<int32_t>(total));
    PF_Read(*slot, glob, static_cast<int32_t>(total));
    OpenRoom(-1);
    QueueTalkie();
}

bool IsTalkieRunning() {
    return g_talkie.started && IsSoundRunning(kTalkieSound) != 0;
}

void StopTalkie() {
    if (!IsSoundChannelEndRunning()) StopSound(kTalkieSound);
}

int SpeechFileSlot() {
    return g_talkie.file;
}

int32_t LastTalkieOffset() {
    return g_talkie.lastOffset;
}

void ResetSpeechLines() {
    g_talkie = TalkieState{};
}
