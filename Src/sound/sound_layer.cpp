#include "sound/sound_layer.h"

#include <algorithm>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_commands.h"
#include "sound/speech_music.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "system/sound_output.h"
#include "world/actors.h"
#include "world/talk_text.h"

namespace {

constexpr uint32_t kDIGI = MakeId("DIGI");
constexpr uint32_t kTALK = MakeId("TALK");
constexpr uint32_t kXSOU = MakeId("XSOU");
constexpr uint32_t kSDAT = MakeId("SDAT");
constexpr uint32_t kSBNG = MakeId("SBNG");
constexpr uint32_t kXSHD = MakeId("XSHD");
constexpr uint32_t kXDAT = MakeId("XDAT");
constexpr uint32_t kXSH2 = MakeId("XSH2");

// Activity codes around the sound starts.
constexpr int kActivityFetchSound = 2;
constexpr int kActivityFetchDigiSound = 3;
constexpr int kActivityProcessSoundQue = 10;

// "HSHD" is the first child; its fields lie at fixed places of its payload.
constexpr uint32_t kHshdPayload = 14;
constexpr uint32_t kHshdPriorityAt = 2;
constexpr uint32_t kHshdRateAt = 6;
constexpr uint32_t kHshdBitsAt = 12;
constexpr uint32_t kHshdChannelsAt = 13;
// "XSHD": frames, rate, bits, channels; "XSH2": flags, then the priority.
constexpr uint32_t kXshdPayload = 16;
constexpr uint32_t kXsh2PriorityAt = 4;
constexpr uint32_t kXsh2HasPriority = 1;
constexpr int32_t kDefaultExtendedPriority = 128;

constexpr int kFullVolume = 255;
// A sound that the back end does not report ended counts as ended this long
// after its computed length.
constexpr int64_t kEndTimeMarginMs = 2000;
// A header without a rate: the end time is computed at the mixer's rate.
constexpr int64_t kDefaultEndTimeRate = 11025;

constexpr char kKeyDisableMixerSystem[] = "DisableMixerSystem";
constexpr char kSoundCallbacksSection[] = "SoundCallbacks";
constexpr char kKeyAllocGlobCount[] = "AllocGlobCount";
constexpr char kKeyInsideQueueCount[] = "InsideQueueCount";

struct CallbackRow {
    int32_t sound;
    int32_t callbackId;
    int32_t frame;
};

struct SoundLayerState {
    PlaySoundRecord channels[kSoundChannels];
    SoundQueRow queue[kSoundQueRows];
    int queueCount;
    CallbackRow callbacks[kSoundCallbackRows];
    int callbackCount;
    int32_t callbackRepeats;  // reports that matched a recorded end
    int32_t frameCounter;
    int32_t startCounter;
    int timedOutCount;
    bool talkEndDeferred;
    bool channelEndRunning;
    bool delivering;
    bool disableMixerRead;
    int disableMixer;
};

SoundLayerState g_sound;

// Raises a guard for a scope and puts it back as it was.
class GuardScope {
public:
    explicit GuardScope(bool& guard) : guard_(guard), was_(guard) { guard_ = true; }
    ~GuardScope() { guard_ = was_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& guard_;
    bool was_;
};

// What a start hands over about the sound's data: where the samples lie in
// the glob and how to play them.
struct SoundData {
    uint32_t dataStart;
    uint32_t length;
    uint32_t rate;
    uint32_t bits;
    uint32_t channelCount;
    int32_t priority;
    int32_t commandPosition;
    int32_t commandEnd;
};

PlaySoundRecord& Channel(int channel) {
    return g_sound.channels[channel];
}

void CheckChannel(int channel) {
    CheckRange("Channel %d out of range", channel, 0, kSoundChannels - 1);
}

// The sound glob, with the activity code pushed around its fetch.
uint8_t* FetchTracedSoundGlob(int sound, int activity) {
    TraceScope trace(activity);
    return FetchSoundGlob(sound);
}

uint32_t PayloadOffset(const uint8_t* glob, const uint8_t* block) {
    return static_cast<uint32_t>(block - glob) + kBlockHeaderSize;
}

uint32_t PayloadSize(const uint8_t* block) {
    return BlockSize(block) - kBlockHeaderSize;
}

// The position of the command list's payload in the glob (-1: none) and
// the end of its block.
void FindCommandList(uint8_t* glob, SoundData& data) {
    const uint8_t* sbng = FindBlockHook(kSBNG, glob);
    data.commandPosition = sbng != nullptr ? static_cast<int32_t>(PayloadOffset(glob, sbng)) : -1;
    data.commandEnd =
        sbng != nullptr ? static_cast<int32_t>(PayloadOffset(glob, sbng) + PayloadSize(sbng)) : 0;
}

// A held sound of higher priority keeps the channel against any sound but
// the talkie; the talkie itself is displaced only where the caller allows.
bool RefusedByPriority(int sound, int channel, int32_t priority) {
    const PlaySoundRecord& held = Channel(channel);
    return held.sound != 0 && held.sound != kTalkieSound && sound != kTalkieSound && priority < held.priority;
}

// Starts the device channel and fills the channel's record; the record is
// filled even when the back end did not start, so that the sound counts as
// playing until its timer ends it.
void SetupPlaySound(int sound, uint32_t offset, int channel, int flags, const SoundData& data) {
    uint32_t outFlags = kSoundOutActive | kSoundOutEndAdjust;
    if (flags & kSoundLoop) outFlags |= kSoundOutLoop;
    if (flags & kSoundActor) outFlags |= kSoundOutMixIn;
    const int32_t endAdjustment = channel <= 2 ? GetGlobalVar(kVarSoundEndAdjust0 + channel) : 0;
    const uint32_t length = data.length - offset;
    SoundOutput().StartChannel({channel, kGlobSound, sound, data.dataStart + offset, length, data.rate,
                                data.bits, data.channelCount, kFullVolume, channel, outFlags, endAdjustment});
    StartTimer(channel + kSoundTimerBase);

    PlaySoundRecord& record = Channel(channel);
    record = PlaySoundRecord{};
    record.serial = g_sound.startCounter;
    record.sound = sound;
    record.priority = data.priority;
    record.commandPosition = data.commandPosition;
    record.commandEnd = data.commandEnd;
    record.hasCommandList = data.commandPosition != -1 ? 1 : 0;
    record.rate = static_cast<int32_t>(data.rate);
    if (!(flags & kSoundLoop)) {
        // A header without a rate would divide by zero: its end is timed at
        // the mixer's rate.
        const int64_t rate = data.rate != 0 ? int64_t{data.rate} : kDefaultEndTimeRate;
        record.endTime = static_cast<int32_t>(int64_t{length} * 1000 / rate + kEndTimeMarginMs);
    }
}

// "XSOU": the header's frame count is the length, the request's offset is
// not used. The talkie gives way to it whatever the priorities.
void StartExtendedSound(int sound, int channel, int flags, uint8_t* glob) {
    const uint8_t* xshd = findMultiBlock(kXSHD, glob, 0, true);
    const uint8_t* xdat = findMultiBlock(kXDAT, glob, 0, true);
    if (PayloadSize(xshd) < kXshdPayload) DRISKERROR("Bad sound %d data", sound);
    const uint8_t* header = xshd + kBlockHeaderSize;
    SoundData data{};
    data.dataStart = PayloadOffset(glob, xdat);
    data.length = ReadLE32(header);
    data.rate = ReadLE32(header + 4);
    data.bits = ReadLE32(header + 8);
    data.channelCount = ReadLE32(header + 12);
    data.priority = kDefaultExtendedPriority;
    FindCommandList(glob, data);
    if (const uint8_t* xsh2 = FindBlockHook(kXSH2, glob)) {
        const uint32_t size = PayloadSize(xsh2);
        const uint8_t* payload = xsh2 + kBlockHeaderSize;
        if (size < 1 || ((payload[0] & kXsh2HasPriority) && size < kXsh2PriorityAt + 4))
            DRISKERROR("Bad sound %d data", sound);
        if (payload[0] & kXsh2HasPriority)
            data.priority = static_cast<int32_t>(ReadLE32(payload + kXsh2PriorityAt));
    }
    // A frame count beyond "XDAT" plays what "XDAT" holds: whether the back
    // end reads the length as bytes or as frames, it stays inside the glob.
    const uint64_t frameBits = uint64_t{data.bits} * data.channelCount;
    const uint64_t frameBytes = std::max<uint64_t>(1, (frameBits + 7) / 8);
    data.length = static_cast<uint32_t>(std::min<uint64_t>(data.length, PayloadSize(xdat) / frameBytes));
    if (RefusedByPriority(sound, channel, data.priority)) return;
    SetupPlaySound(sound, 0, channel, flags, data);
}

// The channel a start names: -1 lets the layer choose.
int ChosenChannel(int channel) {
    if (channel == -1) channel = PickFreeChannel();
    CheckChannel(channel);
    return channel;
}

void SetQueuedVolume(const SoundQueRow& row) {
    if (row.sound < kSoundChannelBase) {
        const int channel = FindSoundChannel(row.sound);
        if (channel >= 0) SoundOutput().SetChannelVolume(channel, row.volume, kSoundVolumeRemix);
    } else if (row.sound < kSoundChannelBase + kSoundChannels) {
        SoundOutput().SetChannelVolume(row.sound - kSoundChannelBase, row.volume, kSoundVolumeRemix);
    }
    // A number above the last channel names no channel: nothing changes.
}

// The talk ends with its speech line: the talking actor stops talking.
void FinishTalk() {
    RequestTalkStop();
    SetActorTalking(GetGlobalVar(kVarTalkingActor), 0);
    StopTalking();
}

void HandleChannelEnd(int type, int channel) {
    GuardScope guard(g_sound.channelEndRunning);
    const int32_t sound = Channel(channel).sound;
    if (sound == kTalkieSound) {
        // The talk's end may free globs: not while one is being allocated.
        if (IsGlobAllocationInProgress())
            g_sound.talkEndDeferred = true;
        else
            FinishTalk();
    }
    Channel(channel) = PlaySoundRecord{};
    QueueSoundCallback(sound, channel, type);
}

// The recorded ends go to the settings file before the fatal report, to show
// which sounds nobody collected.
[[noreturn]] void ReportCallbackOverflow(int type) {
    char keys[kSoundCallbackRows][16];
    char values[kSoundCallbackRows][48];
    ProfileValue entries[kSoundCallbackRows + 1];
    for (int i = 0; i < kSoundCallbackRows; ++i) {
        const CallbackRow& row = g_sound.callbacks[i];
        std::snprintf(keys[i], sizeof keys[i], "Callback-%02d", i);
        std::snprintf(values[i], sizeof values[i], "Sound:%4d : Channel %2d, Frame %8d", row.sound,
                      row.callbackId, row.frame);
        entries[i] = {keys[i], values[i]};
    }
    // Allocations do not nest: the depth is 1 while one runs.
    char depth[16];
    std::snprintf(depth, sizeof depth, "%d", IsGlobAllocationInProgress() ? 1 : 0);
    entries[kSoundCallbackRows] = {kKeyAllocGlobCount, depth};
    WriteProfileStrings(nullptr, kSoundCallbacksSection, entries);
    WriteProfileInt(nullptr, kMachineSection, kKeyInsideQueueCount, g_sound.callbackRepeats);
    if (Build().callbackOverflowNamesType)
        DRISKERROR("Too many sound callbacks %d (max %d) type %d", g_sound.callbackCount, kSoundCallbackRows,
                   type);
    DRISKERROR("Too many sound callbacks %d (max %d)", g_sound.callbackCount, kSoundCallbackRows);
}

}  // namespace

// ---- Starting ----

void StartSound(int sound, int offset, int channel, int volume, int flags) {
    if (!g_sound.disableMixerRead) {
        g_sound.disableMixer = GetIniInt(kKeyDisableMixerSystem, 0);
        g_sound.disableMixerRead = true;
    }
    if (g_sound.disableMixer != 0) return;
    SetGlobalVar(kVarLastSound, sound);
    if (flags & kSoundStartNow) {
        StartDigiSound(sound, offset, channel == -1 ? PickFreeChannel() : channel, flags);
        return;
    }
    QueueSoundRequest(sound, offset, channel, volume, flags);
}

void QueueSoundRequest(int sound, int offset, int channel, int volume, int flags) {
    if (!(flags & kSoundAllowDuplicate)) {
        for (int i = 0; i < g_sound.queueCount; ++i)
            if (g_sound.queue[i].sound == sound) return;
    }
    if (g_sound.queueCount == kSoundQueRows) return;
    g_sound.queue[g_sound.queueCount++] = {sound, offset, channel, volume, flags};
}

void ProcessSoundQue() {
    // A start can stop queued rows: the count is read at every row.
    for (int i = 0; i < g_sound.queueCount; ++i) {
        const SoundQueRow row = g_sound.queue[i];
        if (row.sound == 0) continue;
        if (row.flags & kSoundSetVolume) {
            SetQueuedVolume(row);
            continue;
        }
        TraceScope trace(kActivityProcessSoundQue);
        StartSoundNow(row.sound, row.offset, row.channel, row.flags);
    }
    g_sound.queueCount = 0;
}

void StartSoundNow(int sound, int offset, int channel, int flags) {
    ++g_sound.startCounter;
    channel = ChosenChannel(channel);
    if (sound >= GlobCount(kGlobSound)) {
        StartSpooledSound(sound, offset, channel);
        return;
    }
    uint8_t* glob = FetchTracedSoundGlob(sound, kActivityFetchSound);
    const uint32_t tag = BlockId(glob);
    if (tag == kDIGI || tag == kTALK) {
        StartDigiSound(sound, offset, channel, flags);
        return;
    }
    if (tag != kXSOU || !Build().hasExtendedSounds)
        DRISKERROR("Illegal sound %d type %s", sound, GetIdString(tag));
    StartExtendedSound(sound, channel, flags, glob);
}

int StartDigiSound(int sound, int offset, int channel, int flags) {
    CheckChannel(channel);
    if (Channel(channel).sound == kTalkieSound && sound != kTalkieSound) return 0;
    uint8_t* glob = FetchTracedSoundGlob(sound, kActivityFetchDigiSound);
    // "HSHD" is read where it must stand: the first child, with its fields.
    const uint8_t* hshd = glob + kBlockHeaderSize;
    if (BlockSize(glob) < 2 * kBlockHeaderSize + kHshdPayload ||
        BlockSize(hshd) < kBlockHeaderSize + kHshdPayload ||
        BlockSize(hshd) > BlockSize(glob) - kBlockHeaderSize)
        DRISKERROR("Bad sound %d data", sound);
    const uint8_t* header = hshd + kBlockHeaderSize;
    SoundData data{};
    data.priority = header[kHshdPriorityAt];
    data.rate = ReadLE16(header + kHshdRateAt);
    data.bits = header[kHshdBitsAt] != 0 ? header[kHshdBitsAt] : 8;
    data.channelCount = header[kHshdChannelsAt] != 0 ? header[kHshdChannelsAt] : 1;
    if (RefusedByPriority(sound, channel, data.priority)) return 0;

    FindCommandList(glob, data);
    const uint8_t* sdat = FindBlockHook(kSDAT, glob);
    if (sdat == nullptr) DRISKERROR("Can't find SDAT in sound %d", sound);
    data.dataStart = PayloadOffset(glob, sdat);
    data.length = PayloadSize(sdat);
    uint32_t start = static_cast<uint32_t>(offset);
    if (start >= data.length) start = 0;
    SetupPlaySound(sound, start, channel, flags, data);
    return 1;
}

int PickFreeChannel() {
    const int32_t first = GetGlobalVar(kVarFirstAutoChannel);
    if (first < 0) {
        SetGlobalVar(kVarFirstAutoChannel, kSoundChannels);
        return 1;
    }
    if (first >= kSoundChannels) return 1;
    for (int c = first; c < kSoundChannels; ++c)
        if (Channel(c).sound == 0) return c;
    // All busy: the oldest start gives way; of equal ones the later channel.
    int oldest = first;
    for (int c = first; c < kSoundChannels; ++c)
        if (Channel(c).serial <= Channel(oldest).serial) oldest = c;
    return oldest;
}

// ---- Stopping ----

void StopSound(int n) {
    if (n >= kSoundChannelBase && n < kSoundChannelBase + kSoundChannels) {
        const int channel = n - kSoundChannelBase;
        const int32_t sound = Channel(channel).sound;
        if (sound != 0) {
            if (sound == kTalkieSound) RequestTalkStop();
            // The first channel with that sound, which may be an earlier one.
            StopSoundChannel(FindSoundChannel(sound));
        }
        for (SoundQueRow& row : g_sound.queue)
            if (row.channel == channel) row.sound = 0;
        if (sound == kTalkieSound || channel == GetGlobalVar(kVarSpeechChannel)) ClearTalkDelay();
        return;
    }
    if (n == -1) {
        for (int i = 0; i < g_sound.queueCount; ++i)
            if (g_sound.queue[i].channel == -1) g_sound.queue[i].sound = 0;
        if (GetGlobalVar(kVarSpeechChannel) == -1) ClearTalkDelay();
        return;
    }
    const int channel = FindSoundChannel(n);
    if (channel >= 0) {
        if (n == kTalkieSound) RequestTalkStop();
        StopSoundChannel(channel);
    }
    for (int i = 0; i < g_sound.queueCount; ++i)
        if (g_sound.queue[i].sound == n) g_sound.queue[i].sound = 0;
    if (n == kTalkieSound) ClearTalkDelay();
}

void StopSoundChannel(int channel) {
    SoundOutput().StopChannel(channel);
    Channel(channel) = PlaySoundRecord{};
}

void StopAllSounds() {
    StopSound(-1);
    for (int c = 0; c < kSoundChannels; ++c) StopSound(kSoundChannelBase + c);
    g_sound.queueCount = 0;
    for (SoundQueRow& row : g_sound.queue) row = SoundQueRow{};
}

// ---- Queries ----

int IsSoundRunning(int n) {
    int32_t sound = n;
    if (n >= kSoundChannelBase) {
        CheckRange("Channel %d out of range", n, kSoundChannelBase, kSoundChannelBase + kSoundChannels - 1);
        const int channel = n - kSoundChannelBase;
        sound = Channel(channel).sound;
        if (sound == 0) {
            for (int i = 0; i < g_sound.queueCount; ++i) {
                if (g_sound.queue[i].channel == channel) {
                    sound = g_sound.queue[i].sound;
                    break;
                }
            }
        }
    }
    for (int i = g_sound.queueCount - 1; i >= 0; --i)
        if (g_sound.queue[i].sound == sound) return sound;
    return FindSoundChannel(sound) >= 0 ? sound : 0;
}

int IsSpoolBufferInUse(int n) {
    // Spool buffers hold the streamed sounds: every number from the index's
    // sound count on, the numbers StartSoundNow streams.
    const int firstStreamed = GlobCount(kGlobSound);
    const int channel = n - 1;
    if (channel >= 0 && channel < kSoundChannels && Channel(channel).sound >= firstStreamed) return 1;
    for (int i = g_sound.queueCount - 1; i >= 0; --i)
        if (g_sound.queue[i].sound >= firstStreamed) return 1;
    return 0;
}

int FindSoundChannel(int sound) {
    for (int c = 0; c < kSoundChannels; ++c)
        if (Channel(c).sound == sound) return c;
    return -1;
}

int SoundHasCommandList(int sound) {
    const int channel = FindSoundChannel(sound);
    return channel >= 0 ? Channel(channel).hasCommandList : 0;
}

int32_t GetSoundPosition(int sound) {
    const int channel = FindSoundChannel(sound);
    if (channel < 0) return 0;
    const int64_t ms = ReadTimer(channel + kSoundTimerBase);
    return static_cast<int32_t>(ms * Channel(channel).rate / 1000);
}

int32_t GetSoundDataSize(int sound) {
    if (sound >= GlobCount(kGlobSound)) return SpooledSoundSize(sound);
    if (sound < 1 || GetGlobAddr(kGlobSound, sound) == nullptr) return 0;
    uint8_t* glob = FetchTracedSoundGlob(sound, kActivityFetchSound);
    const uint8_t* sdat = FindBlockHook(kSDAT, glob);
    return sdat != nullptr ? static_cast<int32_t>(PayloadSize(sdat)) : 0;
}

const PlaySoundRecord& GetPlaySoundRecord(int channel) {
    CheckChannel(channel);
    return Channel(channel);
}

PlaySoundRecord& MutablePlaySoundRecord(int channel) {
    CheckChannel(channel);
    return Channel(channel);
}

uint8_t* FetchSoundGlob(int sound) {
    uint8_t* glob = GetGlobAddr(kGlobSound, sound);
    const int32_t memory = glob != nullptr ? GetGlobHeapSize(kGlobSound, sound) : 0;
    if (memory < static_cast<int32_t>(kBlockHeaderSize) || BlockSize(glob) < kBlockHeaderSize ||
        BlockSize(glob) > static_cast<uint32_t>(memory))
        DRISKERROR("Bad sound %d data", sound);
    return glob;
}

const SoundQueRow& GetSoundQueRow(int row) {
    CheckRange("SoundQue row %d out of range", row, 0, kSoundQueRows - 1);
    return g_sound.queue[row];
}

int SoundQueCount() {
    return g_sound.queueCount;
}

int32_t SoundStartCounter() {
    return g_sound.startCounter;
}

int TimedOutSoundCount() {
    return g_sound.timedOutCount;
}

// ---- Ends and callbacks ----

void UpdateSounds() {
    ++g_sound.frameCounter;
    if (g_sound.talkEndDeferred) {
        g_sound.talkEndDeferred = false;
        FinishTalk();
    }
    DeliverSoundCallbacks();
    RunSoundCommandLists();
    for (int c = 0; c < kSoundChannels; ++c) {
        const PlaySoundRecord& record = Channel(c);
        if (record.sound == 0 || record.endTime == 0) continue;
        // The timer stands in for an end that the back end does not report.
        // One that still plays the sound reports its end itself: an "XSOU"
        // sound of compressed data plays longer than its end time, which its
        // frame count capped by the stored bytes gives.
        if (ReadTimer(c + kSoundTimerBase) > record.endTime && !SoundOutput().ChannelIsPlaying(c)) {
            HandleChannelEnd(kSoundEndTimedOut, c);
            ++g_sound.timedOutCount;
        }
    }
}

void SoundChannelEnded(int type, int channel) {
    if (type < kSoundEndStopped || type > kSoundEndTimedOut) return;
    CheckChannel(channel);
    HandleChannelEnd(type, channel);
}

bool IsSoundChannelEndRunning() {
    return g_sound.channelEndRunning;
}

void QueueSoundCallback(int sound, int callbackId, int type) {
    if (SoundOutput().MixerIsDisabled()) return;
    for (int i = 0; i < g_sound.callbackCount; ++i) {
        const CallbackRow& row = g_sound.callbacks[i];
        if (row.sound == sound && row.callbackId == callbackId) {
            ++g_sound.callbackRepeats;
            return;
        }
    }
    if (g_sound.callbackCount < kSoundCallbackRows)
        g_sound.callbacks[g_sound.callbackCount++] = {sound, callbackId, g_sound.frameCounter};
    if (g_sound.callbackCount >= kSoundCallbackRows) ReportCallbackOverflow(type);
}

void DeliverSoundCallbacks() {
    if (g_sound.delivering) return;
    GuardScope guard(g_sound.delivering);
    // A callback script may end more sounds: the count is read at every row.
    for (int i = 0; i < g_sound.callbackCount; ++i) {
        const CallbackRow row = g_sound.callbacks[i];
        if (row.sound != 0)
            StartScriptWithArgs(GetGlobalVar(kVarSoundCallbackScript), row.sound, row.callbackId, 0, 0);
        g_sound.callbacks[i] = CallbackRow{};
    }
    g_sound.callbackCount = 0;
}

int SoundCallbackCount() {
    return g_sound.callbackCount;
}

void DumpSoundState(FILE* file) {
    std::fprintf(file, "SoundQuePointer=%d\n", g_sound.queueCount);
    for (int i = 0; i < kSoundQueRows; ++i) {
        const SoundQueRow& row = g_sound.queue[i];
        std::fprintf(file, "SoundQue %d, sound %d, offset %d, channel %d, flags %d\n", i, row.sound,
                     row.offset, row.channel, row.flags);
    }
    for (int c = 0; c < kSoundChannels; ++c) {
        const PlaySoundRecord& record = Channel(c);
        std::fprintf(file, "PlaySounds %d, sound %d, channel %d, type %d, priority %d\n", c, record.sound,
                     record.channel, record.type, record.priority);
    }
}

void ResetSoundLayer() {
    g_sound = SoundLayerState{};
    SetSoundBackEnd(nullptr);
}
