// The program's own mixer: up to eight channels of 8-bit unsigned mono
// samples mixed into fixed-size wave buffers that are written to the wave-out
// device. Nothing runs on its own: the idle pass, the frame and long
// operations call in, collect the buffers the device has finished and queue
// new ones. Each queued buffer keeps a copy of the channel records from
// before it was mixed, so that a change (a start, a stop, a new volume) can
// rewind the channels to a queued buffer and mix again from there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/wave_out.h"

namespace mixer {

inline constexpr int MAX_CHANNELS = 8;
inline constexpr int kEventCount = 64;
inline constexpr int SPOOL_CHUNK_SIZE = 65536;
// The least SPOOL_CHUNK_COUNT: the chunk being played and one ahead.
inline constexpr int kMinSpoolChunkCount = 2;
inline constexpr int SPOOL_START_LOAD_POSITION = 16384;
inline constexpr int SPOOL_CRITICAL_LOAD_POSITION = 49152;
// Bytes of a streamed channel's buffered data that a prefill leaves alone.
inline constexpr int kPrefillReserve = 16384;
// Refused writes in a row that end the game.
inline constexpr int kMaxConsecutiveWriteFailures = 10;

// Channel flag bits.
inline constexpr uint32_t kChannelActive = 1;
inline constexpr uint32_t kChannelEndReported = 2;
inline constexpr uint32_t kChannelLoop = 4;
inline constexpr uint32_t kChannelEndInBuffer = 8;
inline constexpr uint32_t kChannelStreamed = 16;
inline constexpr uint32_t kChannelReading = 32;
inline constexpr uint32_t kChannelEndAdjust = 128;
inline constexpr uint32_t kChannelSoftStart = 256;

// Code-flow bits: the path the last channel restart took.
inline constexpr uint32_t kFlowSkippedDmaAhead = 1;
inline constexpr uint32_t kFlowRewound = 2;
inline constexpr uint32_t kFlowAdvancedByPlayed = 4;
inline constexpr uint32_t kFlowResetDiscarded = 8;
inline constexpr uint32_t kFlowResetNoChannel = 16;
inline constexpr uint32_t kFlowRemixedInPlace = 32;
inline constexpr uint32_t kFlowRestartHalf = 64;
inline constexpr uint32_t kFlowPauseAndRestart = 128;

// End types of an end report.
inline constexpr int kEndReplaced = 1;
inline constexpr int kEndPlayed = 2;

// A streamed channel's file state.
struct SpoolData {
    int32_t chunk;
    int32_t fileHandle;
    int32_t spoolSampleLen;   // the stream's length
    int32_t nextFileReadPos;  // next stream byte to read from the file
    int32_t untilFileReadPos;
    int32_t fileStart;
};

// One mixer channel. All fields 32-bit.
struct MixerChannel {
    int32_t number;
    int32_t volume;  // 0 silent .. 255 full
    int32_t frequency;
    int32_t globType;
    int32_t globNum;
    int32_t callbackID;
    int32_t leadingSilenceSize;  // silence still to play before the data
    int32_t endSampleAdjustment;
    int32_t nextReadPosition;
    int32_t lastReadPosition;
    int32_t sampleSize;  // bytes of data (the ring's size when streamed)
    int32_t dataOffset;
    uint32_t timeStamp;  // the clock at the start: one start of a sound
    uint32_t flags;
    SpoolData sd;
};

// One wave buffer.
struct MixerSample {
    platform::WaveHeader wh;
    int prepared;
    uint32_t mixerCodeFlow;
    int32_t virtualSamplePos;
    MixerSample* next;
    MixerChannel channels[MAX_CHANNELS];  // the records before this buffer was mixed
    uint8_t* data;
};

struct SampleList {
    MixerSample* head = nullptr;
    int count = 0;
};

// Event log types.
inline constexpr int kEventCallback = 1;
inline constexpr int kEventNormal = 2;
inline constexpr int kEventSpooling = 3;
inline constexpr int kEventWritten = 2;

struct MixerEvent {
    int32_t number;
    int32_t type;
    int32_t state;
    int32_t callbackId;
    int32_t callbackType;
    int32_t channel;
    int32_t sound;
    uint32_t flags;
    uint32_t time;
};

// The tuning settings read at start (by the device selection).
struct MixerOptions {
    int noResetOnMix = 0;
    int dmaAheadSampleCount = 1;
    int resetBeforeFirstMix = 1;
    int pauseAndRestartOnMix = 0;
    int allowSoftRemix = 1;
    int leadingSilenceSize = 0;  // only with noResetOnMix
    int rampUpSampleCount = 64;
    int setPreparedBit = 0;
};

struct MixerState {
    std::unique_ptr<platform::WaveOutDevice> device;  // none: no output
    int sampleRate = 11025;                           // MIXER_SAMPLE_RATE
    int sampleSize = 2048;                            // WAVEOUT_SAMPLE_SIZE
    int maxSamples = 32;                              // MAX_WAVEOUT_SAMPLES
    int spoolChunkCount = 4;                          // SPOOL_CHUNK_COUNT
    int wanted = 4;                                   // buffers kept queued
    bool paused = false;
    int pauseCount = 0;
    int32_t virtualSamplePos = 0;
    uint32_t virtualStartTime = 0;
    bool rampPending = false;
    int consecutiveFailures = 0;
    int waveOutFailCounter = 0;
    int disabled = 0;
    int createOnDemand = 0;
    int fetchGuard = 0;
    uint8_t* workBuffer = nullptr;
    uint8_t volumeTables[8][256] = {};
    SampleList available;
    SampleList active;
    MixerChannel channels[MAX_CHANNELS] = {};
    uint32_t mixerCodeFlow = 0;
    MixerEvent events[kEventCount] = {};
    int eventIndex = 0;
    int32_t eventCounter = 0;
    MixerOptions options;
};

MixerState& State();

// ---- Start and end ----
// The start over an open device: the work buffer, the wave buffers (unless
// CreateSamples asks for them on demand), the volume tables and the
// channels, each stopped. 1 ready, 0 failed. Without a device the mixer runs
// without output.
// With the default sizes (2048-byte buffers, 32 of them, 11025 Hz).
int InitMyMixer(std::unique_ptr<platform::WaveOutDevice> device);
// The same with the sizes already set in the state.
int InitMixerOutput(std::unique_ptr<platform::WaveOutDevice> device);
void SetMixerOptions(const MixerOptions& options);
void ShutdownSoundSystem();
// Frees everything without touching the device's settings (tests, restart).
void ResetMixer();

// ---- Wave buffers ----
int MixWaveBuffer(MixerSample* sample, uint8_t* workBuffer, int write);
MixerSample* CreateSample();
void AppendSample(SampleList* list, MixerSample* sample);
int RemoveSample(SampleList* list, MixerSample* sample);
int FlushDoneWaveOutSamples();
void ServiceSound();
void MaxActiveSamples();
void ResetActiveSamples();
void PrefillWaveOut();
int PauseSound(int pause);
void DumpMixerState();
void DumpChannel(FILE* file, const MixerChannel* channel, const char* prefix);

// The add kernels over n bytes: out = clamp(out + in - 128) and
// out = clamp(out + table[in] - 128).
void MixAddPlain(uint8_t* out, const uint8_t* in, int n);
void MixAddScaled(uint8_t* out, const uint8_t* in, const uint8_t* table, int n);
// Table k (0..7): k eighths of full volume.
void BuildVolumeTables(uint8_t tables[8][256]);

// ---- Channels ----
int StartChannel(int channel, int globType, int globNum, int dataOffset, int length, int rate, int volume,
                 int callbackId, uint32_t flags, int endAdjustment);
int StartChannelLowLevel(int channel, const MixerChannel* record, int volume);
int SetChannelVolume(int channel, int volume, int kind);
void RemixQueuedSamples();
void FetchChannelData(uint8_t* dest, MixerChannel* channel, int n);
void AdvanceChannel(MixerChannel* channel, int64_t n);
int ChannelFinished(MixerChannel* record, int type, const char* name);
// Writes a record into the event log.
void LogMixerEvent(int type, int channel, int sound, uint32_t flags, int callbackId, int callbackType);

// ---- Streamed channels ----
// Starts channel 0..7 on a stream of length bytes read from file slot file,
// from where the file stands now, into the channel's ring (spool buffer
// glob channel + 1). 1 started, 0 not (a bad channel, no device).
int StartSpoolingChannel(int channel, int file, int32_t length, int rate, int volume, int callbackId,
                         uint32_t flags);
// The read-ahead of the streamed channels in the ms milliseconds allowed: a
// channel short of data reads up to the end of its chunk at once, others
// begin a background read (touching the file where it will read) or read
// what the drive gives in the time left. 1 when anything was read or begun.
int SpoolSoundAhead(int ms);
// Before a long operation: every streamed channel reads at once all that
// its ring can take ahead of the chunk being played. 1 when anything was
// read.
int FillSpoolBuffers();
// Bytes of a streamed channel's ring: MusicBufferCacheElements chunks.
int32_t SpoolBufferSize();

// ---- Shared by the mixer's files ----
// Reports a failed check on the debug output (its text, the source file and
// the line); false.
bool MixerAssert(const char* text, const char* file, int line);
// Mixes and queues buffers until limit are queued (or none is left or
// there is nothing to mix).
void FillSamples(int limit);
// The first queued buffer the device has not finished, or none.
MixerSample* FirstUnfinishedSample();
// Mixes sample and every later queued buffer again in place.
void RemixFrom(MixerSample* sample);
// The text of a device error goes to LastSoundErrorString, the dialog is
// shown and the game ends.
void SoundCardFailure(int result, int dialog);

}  // namespace mixer
