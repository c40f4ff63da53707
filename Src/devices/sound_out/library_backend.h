// What the two outside-library back ends (DirectSound and the outside audio
// library) share: their eight channels, the reasons a channel's end is
// reported, the bookkeeping of pause and service, and their face to the
// sound output. Each keeps its own channels; this holds the logic that does
// not depend on what a channel is made of.
#pragma once

#include "system/sound_output.h"

namespace sound_out {

inline constexpr int kLibraryChannels = 8;
// Reasons a channel's end is reported.
inline constexpr int kEndStopped = 1;
inline constexpr int kEndFinished = 2;
inline constexpr int kEndLost = 3;

struct LibraryRun {
    bool paused = false;
    int pauseCount = 0;  // pauses asked for; one resume ends them all
    bool inService = false;
};

// A pause (non-zero) counts itself, and the first one stops every channel
// at its place (stopAll). A resume takes one pause off the count; when the
// output is paused it goes on at once (resumeAll) and the count starts
// again from 0. Answers 1.
int PauseLibrary(LibraryRun& run, int pause, void (*stopAll)(), void (*resumeAll)());

// One service at a time, none while paused: checkChannels reports the
// channels that ended, then the sound layer's callbacks run, except while the
// store is allocating (a callback's script could load).
void ServiceLibrary(LibraryRun& run, void (*checkChannels)());

// A back end that starts, stops and serves its channels through three
// functions, and tells whether a channel still plays through a fourth when it
// has one: volume changes and re-mixes are not passed on, its mixer is never
// disabled, and it keeps no queue of output to fill ahead.
template <int (*Start)(const SoundChannelStart&), int (*Stop)(int), void (*Serve)(),
          bool (*Playing)(int) = nullptr>
class StartStopBackEnd final : public SoundBackEnd {
public:
    bool StartChannel(const SoundChannelStart& s) override { return Start(s) != 0; }
    void StopChannel(int channel) override { Stop(channel); }
    bool ChannelIsPlaying(int channel) override {
        if constexpr (Playing != nullptr)
            return Playing(channel);
        else
            return false;
    }
    void SetChannelVolume(int, int, int) override {}
    bool MixerIsDisabled() override { return false; }
    void RemixQueuedOutput() override {}
    void Service() override { Serve(); }
};

}  // namespace sound_out
