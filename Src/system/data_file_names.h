// Names of the game's data files: data directory, base path, defaults file,
// index file and the data files ZV1..ZV5, help file, room data files per disc,
// and in project mode the folders of loose room, talkie and music files. They
// are built once at start-up from the program's location and the settings.
#pragma once

#include "system/file_handles.h"

inline constexpr int kMaxDataFiles = 15;  // room data files 1..15 are remembered
inline constexpr int kNumZVFiles = 6;     // ZV0 .. ZV5

// ".ZV" followed by the first character of digitText, in a static buffer.
const char* ZVExtension(const char* digitText);

// The name of room data file n into buffer (kMaxPathLength bytes): the
// setting "Disk%dFile", by default the base path, a point and the letter
// 'a' + n - 1 in parentheses. Names for 1..15 are computed once.
void DiskFileName(char* buffer, int n);

// The program's own folder (drive and directory, as a host or Windows path)
// and its file name without extension, from which the names are built.
void SetProgramLocation(const char* dataDirectory, const char* baseName);

// Reads the file-name settings and builds every name (start-up).
void SetupDataFileNames();

const char* DataDirectory();  // ends in a separator
const char* BaseName();
const char* BasePath();             // data directory + base name
const char* DefaultsFileName();     // base path + ".INF"; empty until the names are set up
const char* ZVFileName(int digit);  // 0..5; ZV0 is the index file
const char* IndexFileName();
const char* SpeechFileName();  // ZV2
const char* MusicFileName();   // ZV4
const char* HelpFileName();
// Project-mode folders; empty when not used.
const char* LFLPath();
const char* TLKPath();
const char* MUSPath();

// Settings ShowGlobLoads and StopOnGlobLoads, read with the names.
int ShowGlobLoadsFlag();
int StopOnGlobLoadsFlag();

void ResetDataFileNames();
