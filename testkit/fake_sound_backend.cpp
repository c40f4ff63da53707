/*
 * Installs itself as the sound back end for its lifetime. It logs each call as a text line and
 * each start as a record, and keeps a per-channel playing flag that decides when SoundChannelEnded
 * is reported.
 */
#include "testkit/fake_sound_backend.h"

#include <cstdio>

namespace testkit {

FakeSoundBackEnd::FakeSoundBackEnd() {
    SetSoundBackEnd(this);
}

FakeSoundBackEnd::~FakeSoundBackEnd() {
    SetSoundBackEnd(nullptr);
}

bool FakeSoundBackEnd::StartChannel(const SoundChannelStart& s) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "start %d sound %d at %u len %u rate %u bits %u ch %u vol %d id %d flags 0x%x adj %d",
                  s.channel, s.globNumber, s.dataStart, s.length, s.rate, s.bits, s.channelCount, s.volume,
                  s.callbackId, s.flags, s.endAdjustment);
    log.emplace_back(line);
    starts.push_back(s);
    // A start on a channel still playing first reports the old sound stopped, even when the new
    // start is then refused.
    if (playing[s.channel]) {
        playing[s.channel] = false;
        SoundChannelEnded(kSoundEndStopped, s.channel);
    }
    if (refuseStarts) return false;
    playing[s.channel] = true;
    return true;
}

void FakeSoundBackEnd::StopChannel(int channel) {
    log.push_back("stop " + std::to_string(channel));
    // A stop on an idle channel is logged but reports nothing.
    if (!playing[channel]) return;
    playing[channel] = false;
    SoundChannelEnded(kSoundEndStopped, channel);
}

void FakeSoundBackEnd::SetChannelVolume(int channel, int volume, int kind) {
    log.push_back("volume " + std::to_string(channel) + " " + std::to_string(volume) + " kind " +
                  std::to_string(kind));
}

void FakeSoundBackEnd::RemixQueuedOutput() {
    log.emplace_back("remix");
}

void FakeSoundBackEnd::Finish(int channel) {
    // Finish reports the end whether or not the channel was marked playing.
    playing[channel] = false;
    SoundChannelEnded(kSoundEndPlayed, channel);
}

}  // namespace testkit
