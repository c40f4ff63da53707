// A sound back end for tests. It logs every call the sound layer makes and
// reports ends through SoundChannelEnded as a device does: a stop, or a new
// start, on a channel still playing reports type 1 first; Finish reports
// type 2. It installs itself while it lives.
#pragma once

#include <string>
#include <vector>

#include "sound/sound_layer.h"
#include "system/sound_output.h"

namespace testkit {

class FakeSoundBackEnd final : public SoundBackEnd {
public:
    FakeSoundBackEnd();
    ~FakeSoundBackEnd() override;
    FakeSoundBackEnd(const FakeSoundBackEnd&) = delete;
    FakeSoundBackEnd& operator=(const FakeSoundBackEnd&) = delete;

    bool StartChannel(const SoundChannelStart& start) override;
    void StopChannel(int channel) override;
    void SetChannelVolume(int channel, int volume, int kind) override;
    bool MixerIsDisabled() override { return mixerDisabled; }
    void RemixQueuedOutput() override;
    // A channel plays from its start to its end when the device tells.
    bool ChannelIsPlaying(int channel) override { return tellsPlaying && playing[channel]; }

    // The channel's sound played to its end: the device reports type 2.
    void Finish(int channel);

    // The calls, one line each: "start <channel> sound <n> at <data start>
    // len <length> rate <r> bits <b> ch <c> vol <v> id <callback id> flags
    // 0x<hex> adj <end adjustment>", "stop <channel>", "volume <channel>
    // <volume> kind <kind>", "remix".
    std::vector<std::string> log;
    // Every start, in order.
    std::vector<SoundChannelStart> starts;
    bool refuseStarts = false;
    bool mixerDisabled = false;
    // Whether the device tells the layer that a channel still plays.
    bool tellsPlaying = false;
    bool playing[kSoundChannels] = {};
};

}  // namespace testkit
