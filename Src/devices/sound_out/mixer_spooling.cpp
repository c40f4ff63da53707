// The mixer's streamed channels: a stream is read from its file into a ring
// of whole chunks (a spool buffer glob) ahead of the play position, in
// pieces sized to the time the frame leaves over, and at once when a channel
// is about to run out.
//
// Each read seeks to the stream's own file position first: several streams
// share the music file, and another stream's read moves it.
#include <algorithm>

#include "core/error_report.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/clock.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "system/file_handles.h"

namespace mixer {
namespace {

constexpr char kSourceName[] = "mixer_spooling.cpp";
constexpr uint32_t kStreamedActive = kChannelActive | kChannelStreamed;

bool IsStreamedActive(const MixerChannel& c) {
    return (c.flags & kStreamedActive) == kStreamedActive;
}

// Who reads, for the texts of a short read.
enum class Reader { kAhead, kFill };

[[noreturn]] void ShortRead(Reader reader, int part, int32_t at, int32_t n, int32_t wanted, int32_t got,
                            int32_t first) {
    // part: 0 a single read, 1 the part up to the ring's end, 2 the rest
    // at the ring's start.
    if (reader == Reader::kAhead) {
        const int number = part == 0 ? 6 : part == 1 ? 4 : 5;
        DRISKERROR("Music read failure %d at %d wanted %d bytes got %d", number, at, n, got);
    }
    if (part == 0) DRISKERROR("Music read failure 1 at %d wanted %d bytes got %d", at, wanted, got);
    if (part == 1) DRISKERROR("Music read failure 2 at %d wanted %d bytes got %d", at, wanted, got);
    DRISKERROR("Music read failure 4 at %d wanted %d bytes got %d (%d,%d)", at, wanted, got, n, first);
}

// Reads n bytes of the stream into the channel's ring at the next file read
// position, in two parts where they pass the ring's end, and moves the
// position on.
void ReadIntoRing(int channel, MixerChannel& c, int32_t n, Reader reader) {
    uint8_t* ring = GetRawGlobAddr(kGlobSpoolBuffer, channel + 1);
    if (!ring || GetGlobHeapSize(kGlobSpoolBuffer, channel + 1) < c.sampleSize || c.sampleSize <= 0)
        DRISKERROR("Lost music buffer channel %d", channel);
    const int file = c.sd.fileHandle;
    int32_t at = c.sd.fileStart + c.sd.nextFileReadPos;
    PF_Seek(file, at, kSeekStart);
    const int32_t r = c.sd.nextFileReadPos % c.sampleSize;
    if (r + static_cast<int64_t>(n) > c.sampleSize) {
        const int32_t first = c.sampleSize - r;
        int32_t got = PF_Read(file, ring + r, first);
        if (got != first) ShortRead(reader, 1, at, n, first, got, first);
        at += first;
        got = PF_Read(file, ring, n - first);
        if (got != n - first) ShortRead(reader, 2, at, n, n - first, got, first);
    } else {
        const int32_t got = PF_Read(file, ring + r, n);
        if (got != n) ShortRead(reader, 0, at, n, n, got, n);
    }
    c.sd.nextFileReadPos += n;
}

}  // namespace

int32_t SpoolBufferSize() {
    return State().spoolChunkCount * SPOOL_CHUNK_SIZE;
}

int StartSpoolingChannel(int channel, int file, int32_t length, int rate, int volume, int callbackId,
                         uint32_t flags) {
    MixerState& m = State();
    if (channel < 0 || channel >= MAX_CHANNELS)
        return MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
    if (!m.device) return 0;
    MixerChannel& live = m.channels[channel];
    if (live.flags != 0) {
        ChannelFinished(&live, kEndReplaced, "StartSpoolingChannel");
        // Its end is reported: it plays no more, also in what is mixed while
        // the ring is allocated.
        live.flags = 0;
    }
    LogMixerEvent(kEventSpooling, channel, file, flags, 0, 0);

    const int32_t ringSize = SpoolBufferSize();
    MixerChannel record{};
    record.number = channel;
    record.volume = std::clamp(volume, 0, 255);
    record.frequency = rate;
    record.globType = kGlobSpoolBuffer;
    record.globNum = channel + 1;
    record.callbackID = callbackId;
    record.leadingSilenceSize = m.options.leadingSilenceSize;
    record.sampleSize = ringSize;
    record.timeStamp = platform::ClockMs();
    record.flags = flags | kChannelStreamed;
    record.sd.chunk = 1;
    record.sd.fileHandle = file;
    record.sd.spoolSampleLen = length;
    record.sd.nextFileReadPos = std::clamp(length, 0, SPOOL_CHUNK_SIZE);
    record.sd.fileStart = PF_Tell(file);

    // A ring that the heap cannot hold starts nothing: the channel stays free.
    if (!TryAllocateGlob(kGlobSpoolBuffer, channel + 1, ringSize)) return 0;
    uint8_t* ring = GetRawGlobAddr(kGlobSpoolBuffer, channel + 1);
    if (!ring) DRISKERROR("Spooling buffer (%s %d) not on heap", GlobTypeName(kGlobSpoolBuffer), channel + 1);
    PF_Seek(file, record.sd.fileStart, kSeekStart);
    PF_Read(file, ring, record.sd.nextFileReadPos);
    return StartChannelLowLevel(channel, &record, record.volume);
}

int SpoolSoundAhead(int ms) {
    MixerState& m = State();
    if (!m.device || m.paused) return 0;
    const uint32_t deadline = platform::ClockMs() + static_cast<uint32_t>(ms);
    int any = 0;
    for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
        MixerChannel& c = m.channels[channel];
        if (!IsStreamedActive(c)) continue;
        const int32_t ahead = c.sd.nextFileReadPos - c.nextReadPosition;
        int64_t n = 0;
        if (ahead < SPOOL_START_LOAD_POSITION) {
            // About to run out: up to the end of the current chunk, now.
            c.flags &= ~kChannelReading;
            n = SPOOL_CHUNK_SIZE - c.sd.nextFileReadPos % SPOOL_CHUNK_SIZE;
        } else {
            const int32_t left = static_cast<int32_t>(deadline - platform::ClockMs());
            if (left == 0) continue;
            if (c.flags & kChannelReading) {
                const int32_t remaining = c.sd.untilFileReadPos - c.sd.nextFileReadPos;
                if (remaining > 0)
                    n = std::min<int64_t>(static_cast<int64_t>(left) * QL_DriveSpeed(), remaining);
                else
                    c.flags &= ~kChannelReading;
            } else if (ahead < SPOOL_CRITICAL_LOAD_POSITION) {
                // A background read begins: the drive is brought to where it
                // will read, and the reads come in the next passes.
                c.flags |= kChannelReading;
                const int64_t until =
                    (static_cast<int64_t>(c.sd.nextFileReadPos / SPOOL_CHUNK_SIZE) + m.spoolChunkCount / 2) *
                    SPOOL_CHUNK_SIZE;
                c.sd.untilFileReadPos = static_cast<int32_t>(std::min<int64_t>(until, c.sd.spoolSampleLen));
                PF_TouchFilePosition(c.sd.fileHandle, c.sd.fileStart + c.sd.nextFileReadPos);
                any = 1;
                continue;
            }
        }
        n = std::min<int64_t>(n, c.sd.spoolSampleLen - c.sd.nextFileReadPos);
        if (n <= 0) continue;
        ReadIntoRing(channel, c, static_cast<int32_t>(n), Reader::kAhead);
        any = 1;
    }
    return any;
}

int FillSpoolBuffers() {
    MixerState& m = State();
    if (!m.device) return 0;
    const MixerSample* playing = FirstUnfinishedSample();
    int any = 0;
    for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
        MixerChannel& c = m.channels[channel];
        if (!IsStreamedActive(c)) continue;
        // The ring takes everything from the chunk being heard to one byte
        // short of a whole ring ahead.
        // A buffer queued before the stream was started (kept when a start
        // does not reset the output) holds the channel's former sound, which
        // may be further along: the heard position is never past the
        // channel's own.
        const int32_t position =
            playing ? std::min(playing->channels[channel].nextReadPosition, c.nextReadPosition)
                    : c.nextReadPosition;
        const int64_t limit = std::min<int64_t>(
            static_cast<int64_t>(position / SPOOL_CHUNK_SIZE) * SPOOL_CHUNK_SIZE + c.sampleSize - 1,
            c.sd.spoolSampleLen);
        if (c.sd.nextFileReadPos >= limit) continue;
        ReadIntoRing(channel, c, static_cast<int32_t>(limit - c.sd.nextFileReadPos), Reader::kFill);
        c.flags &= ~kChannelReading;
        any = 1;
    }
    return any;
}

}  // namespace mixer
