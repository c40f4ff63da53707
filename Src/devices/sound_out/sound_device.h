// Choosing and starting the sound back end at platform start: the back-end
// chain of the setting MixerType, and for the own mixer the choice of a
// wave-out device, the probe of how much data its driver takes at once, the
// mixer's tuning settings and its wave buffers. Results worth keeping go to
// the machine section of the settings file; a failure that makes sound
// impossible is told in a dialog before the start fails or the game ends.
#pragma once

#include <memory>
#include <string>

#include "platform/wave_out.h"

// The sound system of the machine: its devices and how one is opened. The
// default is SDL's; tests install their own.
class WaveOutSystem {
public:
    virtual ~WaveOutSystem() = default;
    virtual int DeviceCount();
    virtual bool Caps(int device, platform::WaveOutCaps* caps);
    virtual std::unique_ptr<platform::WaveOutDevice> Open(int device, int* result);
};
// nullptr: SDL's again.
void SetWaveOutSystem(WaveOutSystem* system);

// Chooses the back end and brings it up: 1 ready, 0 failed (the start ends).
int InitSoundSystem();

// The other back ends: 1 when their library was found and started; 0 moves
// the chain on to the next back end.
int LoadMilesLibrary();
int LoadDirectSound();

// The game's .INF file: the setting INFFile, else the game's base path
// followed by ".inf".
std::string GetInfFilePath();

// A device name as a section name of the settings file: "]", "=" and line
// breaks are dropped.
std::string DeviceSectionName(const std::string& name);

namespace mixer {

// The own mixer's start: device choice, probe, settings and buffers. 1 ready
// (possibly without a device), 0 failed.
int InitMyMixer();
// Reads the mixer's tuning settings into the mixer's options.
void ReadMixerOptions();
// Measures the driver's DMA buffer with 64 headers of 64 bytes of silence:
// the bytes played when the first header finished, clamped to 1024..4096.
int ProbeDmaBufferSize(platform::WaveOutDevice* device, int disableBadDmaCheck);

}  // namespace mixer
