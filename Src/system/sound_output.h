// The sound output, below everything that makes or keeps sound: for the
// sound layer a device channel for each of the eight logical channels,
// whichever back end plays them; for the store and gfx the calls that keep
// the output fed while they hold the frame up (a load, a heap move, a long
// decode). The back end chosen at start installs itself here. Until one
// does, and whenever none is installed, the callers talk to a back end
// without a device: it starts nothing, reports nothing and keeps nothing fed,
// so the channel records follow only their timers.
#pragma once

#include <cstdint>

// Flags of a device channel start.
inline constexpr uint32_t kSoundOutActive = 0x01;     // set on every start
inline constexpr uint32_t kSoundOutLoop = 0x04;       // play the data over and over
inline constexpr uint32_t kSoundOutEndAdjust = 0x80;  // the end adjustment applies; set on every start
inline constexpr uint32_t kSoundOutMixIn = 0x100;     // actor sound: mixed in without restarting the output

// The volume change that the layer asks for: the output already queued is
// mixed again at the new volume.
inline constexpr int kSoundVolumeRemix = 1;

// One start of a device channel. The data lies at dataStart bytes from the
// start of the glob, so that the back end finds it again after the glob
// moves, and ends inside the glob: a "DIGI"/"TALK" sound's length counts
// bytes; an "XSOU" sound's counts frames, held so that it ends inside the
// glob read as bytes or as frames of bits x channelCount.
struct SoundChannelStart {
    int channel = 0;     // 0..7
    int globType = 0;    // the sound glob type
    int globNumber = 0;  // the sound number
    uint32_t dataStart = 0;
    uint32_t length = 0;  // bytes of a "DIGI"/"TALK" sound, frames of an "XSOU" sound
    uint32_t rate = 0;    // Hz
    uint32_t bits = 0;
    uint32_t channelCount = 0;
    int volume = 0;             // 0..255
    int callbackId = 0;         // handed back with the end report
    uint32_t flags = 0;         // kSoundOut... bits
    int32_t endAdjustment = 0;  // samples
};

class SoundBackEnd {
public:
    virtual ~SoundBackEnd() = default;
    // Starts the device channel; false when the device did not start it. A
    // channel that was still playing reports its end (type 1) through
    // SoundChannelEnded before the new start.
    virtual bool StartChannel(const SoundChannelStart& start) = 0;
    // Stops the device channel; one that was playing reports its end with
    // type 1 through SoundChannelEnded.
    virtual void StopChannel(int channel) = 0;
    virtual void SetChannelVolume(int channel, int volume, int kind) = 0;
    // While the mixer is disabled the layer drops every end callback.
    virtual bool MixerIsDisabled() = 0;
    // The data of a playing sound changed: the output already queued is
    // mixed again.
    virtual void RemixQueuedOutput() = 0;
    // Whether the device channel still plays its sound, for a back end that
    // can tell and reports the end itself. The layer does not time out a
    // sound that still plays: a compressed sound lasts longer than its
    // stored bytes suggest. By default false: the channel's timer decides.
    virtual bool ChannelIsPlaying(int channel) { return false; }
    // Starts a streamed sound on the device channel: length bytes read from
    // file slot file, from where the file stands now, while they play. Only
    // the own mixer streams; other back ends start nothing.
    virtual bool StartSpoolingChannel(int channel, int file, int32_t length, int rate, int volume,
                                      int callbackId, uint32_t flags) {
        return false;
    }

    // Keeping the output fed while the frame is held up. By default nothing
    // is done: the back end without a device, and one that needs none of it,
    // leave these alone.
    //
    // Lets the output queue all it can before a load or a heap move.
    virtual void Prefill() {}
    // Collects what the device has played and queues new output, around a
    // long decode.
    virtual void Service() {}
    // Returns the output's queue to its normal length after the frame was
    // held up.
    virtual void ResetActiveSamples() {}
    // Whether the output reads sound globs as they play, so that the store
    // keeps a playing sound glob in memory.
    virtual bool IsOn() { return false; }
};

// Installs the back end that every caller talks to; nullptr goes back to the one
// without a device. The back end must outlive its installation.
void SetSoundBackEnd(SoundBackEnd* backEnd);
SoundBackEnd& SoundOutput();
