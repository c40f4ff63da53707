// The mixer's channels: starts, stops and volume changes on top of output
// that is already queued, fetching and advancing a channel while mixing, and
// the end of a sound reported once.
#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/clock.h"
#include "sound/sound_layer.h"
#include "store/globs.h"

namespace mixer {
namespace {

constexpr char kSourceName[] = "mixer_channels.cpp";

// The texts of the readability diagnostics around a re-sync: a buffer record
// that cannot be read is reported before it is rewound to or mixed again.
// The records here are the mixer's own memory and always readable, so the
// test is not made and the texts are never shown.
[[maybe_unused]] constexpr char kFaultBeforeRewind[] =
    "Going to fault(1)  channel=%d, counter=%d, sound=%d, sampleptr=%p, pxMixerCodeFlow=%d";
[[maybe_unused]] constexpr char kFaultBeforeRemix[] =
    "Going to fault(2.1a)  channel=%d, counter=%d, sampleptr=%p, pxMixerCodeFlow=%d";
[[maybe_unused]] constexpr char kFaultAfterRemix[] =
    "Going to fault(2.1b)  channel=%d, counter=%d, sampleptr=%p, pxMixerCodeFlow=%d";

bool IsStreamed(const MixerChannel& c) {
    return (c.flags & kChannelStreamed) != 0;
}

// Copies buffer b's record of channel c over the live one. A streamed
// channel keeps its file read state, so that nothing is read twice.
void RewindChannel(int c, const MixerSample* b) {
    // Example: if the live streamed channel is reading and the saved record is not, the channel
    // keeps reading after the copy, and its SpoolData stays the live one.
    MixerChannel& live = State().channels[c];
    const MixerChannel& saved = b->channels[c];
    if (IsStreamed(saved)) {
        const SpoolData sd = live.sd;
        const uint32_t reading = live.flags & kChannelReading;
        live = saved;
        live.sd = sd;
        live.flags = (live.flags & ~kChannelReading) | reading;
    } else {
        live = saved;
    }
}

// A rewound channel whose end was reported already stays ended.
void DropReportedEnd(MixerChannel& c) {
    // Clearing the active flag stops the rewound record from playing again; streamed channels are
    // left as they are.
    if (!IsStreamed(c) && (c.flags & kChannelEndReported)) c.flags &= ~kChannelActive;
}

MixerSample* SkipBuffers(MixerSample* b, int count) {
    // Stops early at the end of the list: skipping 2 from a list of one buffer gives nullptr.
    for (int i = 0; i < count && b; ++i) b = b->next;
    return b;
}

bool InRange(int channel) {
    return channel >= 0 && channel < MAX_CHANNELS;
}

// Rewinds every channel but the one given a new record to b, and brings the
// rewound ones to where the device is now.
void ResyncChannels(int channel, MixerSample* b) {
    // Each turn rewinds the other channels to b and moves them on by what the device has played
    // since b. It repeats with the next buffer while b's header is done and buffers are kept
    // ahead.
    MixerState& m = State();
    for (;;) {
        m.mixerCodeFlow |= kFlowRewound;
        for (int c = 0; c < MAX_CHANNELS; ++c) {
            if (c == channel) continue;
            RewindChannel(c, b);
            const MixerChannel& saved = b->channels[c];
            if (!IsStreamed(saved) && (saved.flags & kChannelActive)) {
                // A later buffer that holds another sound on the channel:
                // the channel takes the buffer where it last changed.
                const MixerSample* changed = nullptr;
                // Example: glob numbers 5, 5, 7 from b onward make changed the third buffer; 5, 7,
                // 5 also give the third, because the last change wins.
                int32_t glob = saved.globNum;
                for (const MixerSample* s = b; s; s = s->next) {
                    if (s->channels[c].globNum == glob) continue;
                    glob = s->channels[c].globNum;
                    changed = s;
                }
                if (changed) RewindChannel(c, changed);
            }
            m.channels[c].leadingSilenceSize = 0;
            DropReportedEnd(m.channels[c]);
        }
        if (m.options.noResetOnMix) return;
        m.mixerCodeFlow |= kFlowAdvancedByPlayed;
        const uint32_t elapsed = platform::ClockMs() - m.virtualStartTime;
        // Example: 100 ms after the virtual start at 22050 samples per second is 2205 samples;
        // with b at virtual position 2000, the channels move on 205. A negative count moves
        // nothing.
        const int64_t played = static_cast<int64_t>(elapsed) * m.sampleRate / 1000 - b->virtualSamplePos;
        if (played >= 0) {
            for (int c = 0; c < MAX_CHANNELS; ++c) {
                MixerChannel& ch = m.channels[c];
                if (c == channel || !(ch.flags & kChannelActive)) continue;
                const int64_t reached = ch.nextReadPosition + played;
                // A looping sampled channel never ends here, and a streamed one ends past its
                // spool length.
                const bool ends = IsStreamed(ch) ? reached > ch.sd.spoolSampleLen
                                                 : reached > ch.sampleSize && !(ch.flags & kChannelLoop);
                // The end is reported before the advance, which then clears the active flag.
                if (ends) ChannelFinished(&ch, kEndPlayed, "StartChannelLowLevel");
                AdvanceChannel(&ch, played);
            }
        }
        // The loop moves to the next buffer only when b's wave header is done and buffers are kept
        // ahead; otherwise b is where the mix restarts.
        if (!b->wh.IsDone() || m.options.dmaAheadSampleCount == 0) return;
        b = b->next;
        if (!b) return;
    }
}

// Moves every queued buffer, its records cleared, to the available list.
void DiscardQueued() {
    MixerState& m = State();
    while (MixerSample* s = m.active.head) {
        // Records are cleared before the buffers go back for reuse.
        std::fill(std::begin(s->channels), std::end(s->channels), MixerChannel{});
        RemoveSample(&m.active, s);
        AppendSample(&m.available, s);
    }
}

bool AnyChannelActive() {
    for (const MixerChannel& c : State().channels)
        if (c.flags & kChannelActive) return true;
    return false;
}

}  // namespace

void LogMixerEvent(int type, int channel, int sound, uint32_t flags, int callbackId, int callbackType) {
    MixerState& m = State();
    // The index moves before the write, so eventIndex names the newest entry; after kEventCount
    // entries the oldest is overwritten.
    m.eventIndex = (m.eventIndex + 1) % kEventCount;
    MixerEvent& e = m.events[m.eventIndex];
    // number counts every event ever logged, so entries can be ordered even after the ring wraps.
    e.number = ++m.eventCounter;
    e.type = type;
    e.state = kEventWritten;
    e.callbackId = callbackId;
    e.callbackType = callbackType;
    e.channel = channel;
    e.sound = sound;
    e.flags = flags;
    e.time = platform::ClockMs();
}

int StartChannel(int channel, int globType, int globNum, int dataOffset, int length, int rate, int volume,
                 int callbackId, uint32_t flags, int endAdjustment) {
    MixerState& m = State();
    if (!InRange(channel))
        return MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
    // Without a device nothing starts and the answer is 0.
    if (!m.device) return 0;
    // Any record still set is reported as replaced; ChannelFinished keeps an end already reported
    // from being reported again.
    if (m.channels[channel].flags != 0) ChannelFinished(&m.channels[channel], kEndReplaced, "StartChannel");
    LogMixerEvent(kEventNormal, channel, globNum, flags, 0, 0);
    // Flags 0 is a stop, as issued by the StopChannel dispatcher, so the size checks apply only to
    // a real sound.
    if (flags != 0) {
        if (length <= 0) DRISKERROR("Sample invalid size %d", length);
        // A looping sound must be longer than the mixer's sampleSize.
        if ((flags & kChannelLoop) && length <= m.sampleSize)
            DRISKERROR("Sample too small to loop (%d)", length);
    }
    MixerChannel record{};
    record.number = channel;
    // Example: a volume of 300 is kept as 255, and -5 as 0.
    record.volume = std::clamp(volume, 0, 255);
    record.frequency = rate;
    record.globType = globType;
    record.globNum = globNum;
    record.callbackID = callbackId;
    record.leadingSilenceSize = m.options.leadingSilenceSize;
    record.endSampleAdjustment = (flags & kChannelEndAdjust) ? endAdjustment : 0;
    record.sampleSize = length;
    record.dataOffset = dataOffset;
    // The time stamp identifies this record and its copies in queued buffers when its end is
    // reported.
    record.timeStamp = platform::ClockMs();
    record.flags = flags;
    if ((flags & kChannelSoftStart) && m.options.allowSoftRemix) {
        // An actor sound joins the output already queued, past the buffers
        // the device holds already, without a gap.
        FlushDoneWaveOutSamples();
        // b is the buffer past dmaAheadSampleCount unfinished ones. With fewer queued it is
        // nullptr, and the start falls through to StartChannelLowLevel.
        MixerSample* b = SkipBuffers(FirstUnfinishedSample(), m.options.dmaAheadSampleCount);
        if (b) {
            m.channels[channel] = record;
            for (int c = 0; c < MAX_CHANNELS; ++c) {
                if (c == channel) continue;
                RewindChannel(c, b);
                m.channels[c].leadingSilenceSize = 0;
                DropReportedEnd(m.channels[c]);
            }
            // The mix continues from b's virtual position with the new record and the rewound
            // others.
            m.virtualSamplePos = b->virtualSamplePos;
            RemixFrom(b);
            return 1;
        }
    }
    return StartChannelLowLevel(channel, &record, record.volume);
}

int StartChannelLowLevel(int channel, const MixerChannel* record, int volume) {
    MixerState& m = State();
    if (!InRange(channel))
        return MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
    if (!m.device) return 0;
    // mixerCodeFlow is rebuilt on each call, and its bits record which path the start took.
    m.mixerCodeFlow = 0;
    FlushDoneWaveOutSamples();
    MixerSample* b = FirstUnfinishedSample();
    // With noResetOnMix the buffers the device is about to play are kept, and the remix begins
    // after them.
    if (m.options.noResetOnMix && b) {
        m.mixerCodeFlow |= kFlowSkippedDmaAhead;
        b = SkipBuffers(b, m.options.dmaAheadSampleCount);
    }
    if (b) ResyncChannels(channel, b);
    // Without noResetOnMix the device is reset and every queued buffer discarded when any is
    // queued, or always when resetBeforeFirstMix is set.
    if (!m.options.noResetOnMix && (m.options.resetBeforeFirstMix || m.active.count > 0)) {
        m.mixerCodeFlow |= kFlowResetDiscarded;
        m.device->Reset();
        DiscardQueued();
    }
    // A null record keeps the channel's current record and only sets its volume; SetChannelVolume
    // relies on this.
    if (record) m.channels[channel] = *record;
    m.channels[channel].volume = volume;
    m.channels[channel].number = channel;
    if (m.options.noResetOnMix) {
        // With no channel playing there is nothing worth keeping, so the device is reset and the
        // output restarts.
        if (!AnyChannelActive() && (m.options.resetBeforeFirstMix || m.active.count > 0)) {
            m.mixerCodeFlow |= kFlowResetNoChannel;
            m.device->Reset();
            FlushDoneWaveOutSamples();
            b = nullptr;
        }
        // The queued output is remixed in place from b, and virtual time is counted anew.
        if (b) {
            m.virtualSamplePos = 0;
            m.virtualStartTime = platform::ClockMs();
            m.mixerCodeFlow |= kFlowRemixedInPlace;
            RemixFrom(b);
            return 1;
        }
    }
    // The output starts again from here, faded in.
    m.virtualSamplePos = 0;
    m.rampPending = true;
    // Without pausing, only half of m.wanted is filled at once, for example 4 of 8. With
    // pauseAndRestartOnMix the device waits while all of m.wanted is filled, and the clock starts
    // after the restart.
    if (!m.options.pauseAndRestartOnMix) {
        m.mixerCodeFlow |= kFlowRestartHalf;
        m.virtualStartTime = platform::ClockMs();
        FlushDoneWaveOutSamples();
        FillSamples(m.wanted / 2);
    } else {
        m.mixerCodeFlow |= kFlowPauseAndRestart;
        m.device->Pause();
        FlushDoneWaveOutSamples();
        FillSamples(m.wanted);
        m.device->Restart();
        m.virtualStartTime = platform::ClockMs();
    }
    return 1;
}

int SetChannelVolume(int channel, int volume, int kind) {
    MixerState& m = State();
    // A channel outside the records would be written past them.
    if (!InRange(channel)) {
        MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
        // The assertion's value is ignored, and the answer is 1.
        return 1;
    }
    if (!m.device) return 1;
    volume = std::clamp(volume, 0, 255);
    // Any kind but 1 goes through a full low-level start with the current record.
    if (kind != 1) return StartChannelLowLevel(channel, nullptr, volume);
    FlushDoneWaveOutSamples();
    MixerSample* h = m.active.head;
    if (!h) return 1;
    // All channels, this one included, go back to the first queued buffer's records before the new
    // volume is set, so the remix covers everything queued.
    for (int c = 0; c < MAX_CHANNELS; ++c) RewindChannel(c, h);
    m.channels[channel].volume = volume;
    m.virtualSamplePos = h->virtualSamplePos;
    RemixFrom(h);
    return 1;
}

void RemixQueuedSamples() {
    MixerState& m = State();
    if (!m.device) return;
    FlushDoneWaveOutSamples();
    // The first queued buffer is taken to be playing.
    MixerSample* b = m.active.head ? m.active.head->next : nullptr;
    // At least two buffers must be queued for a remix.
    if (!b) return;
    for (int c = 0; c < MAX_CHANNELS; ++c) RewindChannel(c, b);
    m.virtualSamplePos = 0;
    m.virtualStartTime = platform::ClockMs();
    RemixFrom(b);
}

void FetchChannelData(uint8_t* dest, MixerChannel* channel, int n) {
    constexpr uint8_t kSilence = platform::kWaveOutSilence;
    if (!dest) {
        MixerAssert("NULL!=destBuffer", kSourceName, __LINE__);
        return;
    }
    if (!channel) {
        MixerAssert("NULL!=sourceChannel", kSourceName, __LINE__);
        return;
    }
    MixerChannel& c = *channel;
    if (!(c.flags & kChannelActive)) {
        std::memset(dest, kSilence, n);
        return;
    }
    MixerState& m = State();
    // fetchGuard is raised only while the glob is looked up and its size read.
    ++m.fetchGuard;
    const uint8_t* glob = GetRawGlobAddr(c.globType, c.globNum);
    const int64_t globSize = glob ? GetGlobHeapSize(c.globType, c.globNum) : -1;
    --m.fetchGuard;
    // Data that does not lie inside the glob plays as silence.
    if (!glob || c.dataOffset < 0 || c.sampleSize <= 0 ||
        static_cast<int64_t>(c.dataOffset) + c.sampleSize > globSize) {
        std::memset(dest, kSilence, n);
        return;
    }
    const uint8_t* source = glob + c.dataOffset;
    // Leading silence fills the start of dest here, and AdvanceChannel takes it off the count.
    if (c.leadingSilenceSize > 0) {
        const int k = std::min(n, c.leadingSilenceSize);
        std::memset(dest, kSilence, k);
        dest += k;
        n -= k;
        if (n <= 0) return;
    }
    const int size = c.sampleSize;
    const int p = c.nextReadPosition % size;
    int avail;
    if (IsStreamed(c)) {
        avail = size;
        // A streamed channel near its spool length has only what remains before that length.
        if (static_cast<int64_t>(c.nextReadPosition) + n >= c.sd.spoolSampleLen)
            avail = c.sd.spoolSampleLen - c.nextReadPosition;
    } else {
        // Example: size 1000 at p 900 leaves 100 bytes without a loop, and the whole 1000 with
        // one.
        avail = (c.flags & kChannelLoop) ? size : size - p;
    }
    if (avail <= 0) {
        std::memset(dest, kSilence, n);
        c.flags |= kChannelEndInBuffer;
        return;
    }
    // The end falls in this buffer when what is left, less any end adjustment, fits: avail 100,
    // adjustment 20 and n 256 give 80 <= 256.
    if (c.endSampleAdjustment > 0 ? avail - c.endSampleAdjustment <= n : avail <= n)
        c.flags |= kChannelEndInBuffer;
    // e is how much of dest lies past the data; it is positive only when the sound ends inside
    // dest.
    const int e = n - avail;
    if (p + n <= size) {
        std::memcpy(dest, source + p, std::min(n, avail));
        if (e > 0) std::memset(dest + avail, kSilence, e);
        return;
    }
    // The data wraps: a loop, or a streamed channel's ring.
    const int first = size - p;
    // Example, looping: p 900, n 256 and size 1000 copy 100 bytes from p and 156 from the start.
    // Without a loop avail is 100 and e is 156, so the 100 bytes are followed by silence.
    if (e <= 0) {
        std::memcpy(dest, source + p, first);
        std::memcpy(dest + first, source, n - first);
    } else if (p + avail <= size) {
        std::memcpy(dest, source + p, avail);
        std::memset(dest + avail, kSilence, e);
    } else {
        std::memcpy(dest, source + p, first);
        std::memcpy(dest + first, source, avail - first);
        std::memset(dest + avail, kSilence, e);
    }
}

void AdvanceChannel(MixerChannel* channel, int64_t n) {
    MixerChannel& c = *channel;
    if (!(c.flags & kChannelActive)) return;
    // Leading silence is used up first: 50 of it with n 200 leaves 150 to move.
    const int64_t k = std::min<int64_t>(n, c.leadingSilenceSize);
    if (k > 0) {
        n -= k;
        c.leadingSilenceSize -= static_cast<int32_t>(k);
    }
    if (n <= 0) return;
    c.lastReadPosition = c.nextReadPosition;
    const int64_t q = c.nextReadPosition + n;
    if (IsStreamed(c)) {
        // A streamed channel stops at its spool length instead of wrapping.
        if (q >= c.sd.spoolSampleLen) {
            c.flags &= ~kChannelActive;
            c.nextReadPosition = 0;
        } else {
            c.nextReadPosition = static_cast<int32_t>(q);
        }
        return;
    }
    // Example: size 1000, position 900 and n 150 give 50 when looping; without a loop the channel
    // goes inactive at 0.
    c.nextReadPosition = c.sampleSize > 0 ? static_cast<int32_t>(q % c.sampleSize) : 0;
    if (q >= c.sampleSize && !(c.flags & kChannelLoop)) {
        c.flags &= ~kChannelActive;
        c.nextReadPosition = 0;
    }
}

int ChannelFinished(MixerChannel* record, int type, const char* name) {
    MixerState& m = State();
    if (!record) return MixerAssert("NULL!=channelPtr", kSourceName, __LINE__);
    const int c = record->number;
    if (!InRange(c))
        return MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
    MixerChannel& live = m.channels[c];
    // The live channel is marked only when its time stamp matches the record's; a record from an
    // older sound skips this.
    if (record->timeStamp == live.timeStamp) {
        if (live.flags & kChannelEndReported) return 0;
        live.flags |= kChannelEndReported;
    }
    // Each queued copy of the same record is marked too; if one is marked already, the end was
    // reported and the answer is 0.
    for (MixerSample* s = m.active.head; s; s = s->next) {
        MixerChannel& saved = s->channels[c];
        if (saved.timeStamp != record->timeStamp) continue;
        if (saved.flags & kChannelEndReported) return 0;
        saved.flags |= kChannelEndReported;
    }
    LogMixerEvent(kEventCallback, c, 0, 0, record->callbackID, type);
    // The sound layer gets the record's callback id, not the channel number.
    SoundChannelEnded(type, record->callbackID);
    // The answer is 1 only when this call reported the end.
    return 1;
}

}  // namespace mixer
