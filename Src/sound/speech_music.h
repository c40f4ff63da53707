// Streamed music: sounds that are read from the music file bit by bit while
// they play. A table read at start names each streamed sound (its number,
// where its "DIGI" block lies in the music file, or the name of a loose file
// of its own); a start reads the sound's header and command list and hands
// the file, standing at the first sample, to the back end, which reads the
// samples into a ring buffer as they are needed.
#pragma once

#include <cstdint>

// One row of the music table.
inline constexpr int kMusicNameBytes = 128;  // at most 127 characters and the terminator
struct SpoolingMusicRow {
    uint32_t sound;
    uint32_t offset;  // of the sound's "DIGI" block in the music file; 0: a loose file
    uint32_t size;
    char name[kMusicNameBytes];
};

// The spool command buffer of a streamed channel: the "SBNG" block at most
// (its header included).
inline constexpr int kSpoolCommandBufferSize = 16384;

// Platform start: reads the table of the music file and keeps the file open.
// A missing or damaged music file leaves no table (the damage is told where
// the format says so).
void LoadSpoolingMusicTable();

// Starts streamed sound number sound (a number at or above the index's sound
// count) on channel, offset bytes into its samples; variable 119 becomes 0
// when it started, -1 when the table has no row for it or its loose file
// does not open.
void StartSpooledSound(int sound, int offset, int channel);

// Bytes of the sound's entry in the music table; 0 without one.
int32_t SpooledSoundSize(int sound);

// The command list of the streamed sound last started on channel 0..7.
const uint8_t* SpoolCommandBuffer(int channel);

// The music table (tests and the fuzz target): its rows and the open music
// file (-1 when none).
int SpoolingMusicTableCount();
const SpoolingMusicRow* SpoolingMusicTable();
int MusicFileSlot();

// Whether name may be joined to a folder of loose files: not absolute, no
// drive and no ".." part.
bool IsLooseFileName(const char* name);
// folder + name into path (260 bytes); false when the name is not a loose
// file name or the path does not fit.
bool LooseFilePath(char* path, const char* folder, const char* name);

// Forgets the table and closes the files it opened (module reset).
void ResetSpeechMusic();
