// The sound output as the sound layer sees it: a device channel for each of
// the eight logical channels, whichever back end plays them. The back end
// chosen at start installs itself here. Until one does, and whenever none is
// installed, the layer talks to a back end without a device: it starts
// nothing and reports nothing, so the channel records follow only their
// timers.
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
    // Starts a streamed sound on the device channel: length bytes read from
    // file slot file, from where the file stands now, while they play. Only
    // the own mixer streams; other back ends start nothing.
    virtual bool StartSpoolingChannel(int channel, int file, int32_t length, int rate, int volume,
                                      int callbackId, uint32_t flags) {
        return false;
    }
};

// A back end that only starts and stops channels through two functions:
// volume changes and re-mixes are not passed on, and its mixer is never
// disabled (the outside-library back ends).
template <int (*Start)(const SoundChannelStart&), int (*Stop)(int)>
class StartStopBackEnd final : public SoundBackEnd {
public:
    bool StartChannel(const SoundChannelStart& s) override { return Start(s) != 0; }
    void StopChannel(int channel) override { Stop(channel); }
    void SetChannelVolume(int, int, int) override {}
    bool MixerIsDisabled() override { return false; }
    void RemixQueuedOutput() override {}
};

// Installs the back end the layer talks to; nullptr goes back to the one
// without a device. The back end must outlive its installation.
void SetSoundBackEnd(SoundBackEnd* backEnd);
SoundBackEnd& SoundOutput();
