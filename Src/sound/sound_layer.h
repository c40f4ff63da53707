// The sound layer: the engine's view of sound. Scripts, the actors'
// animation queue and the talk code start, stop, re-volume and query sounds
// here. The layer keeps eight logical channels, collects the starts asked
// for during a frame in a small queue and carries them out at the frame's
// end, notices when sounds end (reported by the back end, or by a channel's
// timer), and hands every end to the callback script.
//
// Sound numbers below the index's sound count are sound globs ("DIGI",
// "TALK" or "XSOU"); higher numbers are streamed music. Sound 1 is the
// talkie: speech lines play as sound 1, and no other sampled sound displaces
// it.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int kSoundChannels = 8;
inline constexpr int kSoundQueRows = 10;
inline constexpr int kSoundCallbackRows = 20;
inline constexpr int kSoundVariables = 26;
// The talkie's sound number.
inline constexpr int kTalkieSound = 1;
// 10000 + c names logical channel c in StopSound, IsSoundRunning and volume
// requests.
inline constexpr int kSoundChannelBase = 10000;
// Logical channel c runs on script timer c + 4.
inline constexpr int kSoundTimerBase = 4;

// Request flags of StartSound.
inline constexpr int kSoundLoop = 1;
inline constexpr int kSoundAllowDuplicate = 2;  // queued even when the sound is queued already
inline constexpr int kSoundActor = 4;           // mixed in without restarting the output
inline constexpr int kSoundSetVolume = 8;       // sets the volume of the playing sound
inline constexpr int kSoundStartNow = 16;       // starts at once, bypassing the queue

// Types of an end report.
inline constexpr int kSoundEndStopped = 1;   // replaced or stopped
inline constexpr int kSoundEndPlayed = 2;    // played to its end
inline constexpr int kSoundEndTimedOut = 3;  // lost, or ended by the channel's timer

// Where a channel's command positions count from: the start of the sound
// glob, or the spool command buffer of a streamed sound's channel.
enum class SoundCommandBase : int32_t {
    kSoundGlob = 0,
    kSpoolCommandBuffer = 1,
};

// One logical channel (a record of PlaySounds). All zero while free.
struct PlaySoundRecord {
    int32_t sound;
    int32_t channel;  // written only by streamed starts
    int32_t type;
    int32_t priority;
    int32_t endTime;  // ms on the channel's timer after which it ended; 0: none
    int32_t rate;
    SoundCommandBase commandBase;
    int32_t commandPosition;  // next command record; -1: no list or list done
    int32_t commandEnd;       // where the list's block ends: no record reaches past it
    int32_t hasCommandList;
    int32_t variables[kSoundVariables];
    int32_t serial;  // the start counter when the sound started
};

// One start request of SoundQue.
struct SoundQueRow {
    int32_t sound;  // 0: cancelled
    int32_t offset;
    int32_t channel;  // -1: the layer chooses
    int32_t volume;
    int32_t flags;
};

// ---- Starting ----
// Queues a start (or a volume change, flag 8), or with flag 16 starts at
// once. Requests are dropped while the setting DisableMixerSystem is set,
// when the sound is queued already (unless flag 2) and when the queue is
// full. Variable 50 becomes the sound.
void StartSound(int sound, int offset, int channel, int volume, int flags);
// Appends a request to the queue as it stands, unless the sound is queued
// already (and flag 2 is not given) or the queue is full; no other test.
void QueueSoundRequest(int sound, int offset, int channel, int volume, int flags);
// Carries out the queued requests and empties the queue; once per frame.
void ProcessSoundQue();
// Starts the sound on the channel (-1: PickFreeChannel) at once.
void StartSoundNow(int sound, int offset, int channel, int flags);
// Starts a "DIGI"/"TALK" sound; 1 when started, 0 when refused by the
// talkie or by priority.
int StartDigiSound(int sound, int offset, int channel, int flags);
// The channel that automatic choice takes (variable 120 the lowest).
int PickFreeChannel();

// ---- Stopping ----
// n: a sound number, 10000..10007 a channel, -1 the queued requests whose
// channel is -1.
void StopSound(int n);
// Every channel and request; the queue ends empty.
void StopAllSounds();
// Stops the channel's sound in the back end (which reports its end) and
// clears its record.
void StopSoundChannel(int channel);

// ---- Queries ----
// The sound that n (a sound or 10000..10007) names while it is queued or
// playing; 0 otherwise.
int IsSoundRunning(int n);
// Non-zero while spool buffer glob n is being played from or is about to be.
int IsSpoolBufferInUse(int n);
// First channel holding the sound, or -1.
int FindSoundChannel(int sound);
int SoundHasCommandList(int sound);
// Samples played of the sound on its first channel; 0 when it does not play.
int32_t GetSoundPosition(int sound);
// Bytes of the sound's sample data.
int32_t GetSoundDataSize(int sound);
// The sound glob, fetched (and loaded if need be); fatal "Bad sound %d data"
// unless it is there with its outer block wholly inside its memory.
uint8_t* FetchSoundGlob(int sound);
const PlaySoundRecord& GetPlaySoundRecord(int channel);
// The channel's record for the command programs, which run on its variables
// and advance its command position, and for the data append.
PlaySoundRecord& MutablePlaySoundRecord(int channel);
const SoundQueRow& GetSoundQueRow(int row);
int SoundQueCount();
// The start counter: one more for every StartSoundNow.
int32_t SoundStartCounter();
// How many sounds were ended by their timer (shown in the system report).
int TimedOutSoundCount();

// ---- Ends and callbacks ----
// Once per frame, before the scripts: deferred talk end, callbacks, command
// lists, ends by timer.
void UpdateSounds();
// The back ends' end report (types 1..3; others are ignored).
void SoundChannelEnded(int type, int channel);
// Whether an end report is being handled (a speech stop waits it out).
bool IsSoundChannelEndRunning();
void QueueSoundCallback(int sound, int callbackId, int type);
// Runs the callback script (variable 87) for every recorded end.
void DeliverSoundCallbacks();
int SoundCallbackCount();

// Writes the queue and the channel table into the mixer dump.
void DumpSoundState(FILE* file);

// Zeroed tables, the setting forgotten, the back end without a device
// (module reset: program start and tests).
void ResetSoundLayer();
