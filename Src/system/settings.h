// Settings: INI text in the shared settings file "zvgames.ini" (one section
// per game, "MyComputer" for results measured on this machine) and in the
// game's defaults file (section "DefaultINIValues"). A game setting is looked
// up in the defaults file first and then in the game's section, which wins.
// File names given here are Windows-style names (see platform/win_path.h); a
// bare file name, without a folder or a drive, lies in the Windows directory.
//
// Each call answers its outcome: a lookup whose text comes back empty gives
// nullptr or "" (the integer lookups say so through empty), and a write that
// fails gives false. Scripts learn the outcome of every lookup and write,
// the engine's own included, from the failure flag: see
// SetSettingOutcomeSink.
#pragma once

#include <span>

inline constexpr int kProfileBufferSize = 1024;  // result buffer, terminating zero included
inline constexpr int kMaxProjectNameLength = 100;
inline constexpr int kMaxWindowsDirectoryLength = 259;

// After every lookup the sink hears whether its text came back empty, after
// every write whether it failed. The script machine installs the sink that
// sets the failure-flag variable, once its variables exist: the variables
// sit above the settings, which must not reach up to them. Without a sink
// the outcome goes to the caller only. Returns the sink it replaces.
using SettingOutcomeSink = void (*)(bool failed);
SettingOutcomeSink SetSettingOutcomeSink(SettingOutcomeSink sink);

// Whether a lookup's text came back empty.
inline bool IsEmptySetting(const char* text) { return !text || !*text; }

// Looks key up in section of file. file nullptr = the settings file, section
// nullptr = the game section, defaultText nullptr = empty text. A key that is
// present wins even with an empty value. Returns the shared result buffer
// (overwritten by the next lookup; values longer than it are cut), or nullptr
// when the result is empty and no default was given.
const char* ReadProfileString(const char* file, const char* section, const char* key,
                              const char* defaultText);
// The default as decimal text, looked up as above, the result read as a
// decimal integer (text that is no number gives 0). empty, when given, tells
// whether the text looked up was empty.
int ReadProfileInt(const char* file, const char* section, const char* key, int defaultValue,
                   bool* empty = nullptr);
// Writes key=value (file and section nullptr as above); false when it fails.
bool WriteProfileString(const char* file, const char* section, const char* key, const char* value);
bool WriteProfileInt(const char* file, const char* section, const char* key, int value);
// Writes several keys of one section at once (file and section nullptr as
// above): another program reading the file sees all of them or none.
struct ProfileValue {
    const char* key;
    const char* value;
};
bool WriteProfileStrings(const char* file, const char* section, std::span<const ProfileValue> values);

// The game's value: the defaults file's "DefaultINIValues" entry (once the
// defaults file is known) replaces the default, and the game section of the
// settings file overrides both.
const char* GetIniString(const char* key, const char* defaultText);
int GetIniInt(const char* key, int defaultValue, bool* empty = nullptr);
// Write to the game section of the settings file.
bool PutIniString(const char* key, const char* value);
bool PutIniInt(const char* key, int value);
// Whether the game section of the settings file gives key a non-empty value
// (the defaults file is not consulted).
bool IsIniKeyPresent(const char* key);

// The Windows directory followed by "\zvgames.ini", computed once. Empty when
// the Windows directory is longer than 259 characters: every lookup then
// yields its default and every write fails.
const char* GetIniFilePath();

// The game section: the program's base name, or in project mode the value of
// [General] Project.
const char* GameSection();
void SetGameSection(const char* name);

// Forgets the game section, the settings file path and the parsed files.
void ResetSettings();

// For tests and fuzz targets that run thousands of games: with profiles held
// in memory, each profile file is read from the disk once, at its first use,
// and from then on lookups and writes go to a copy in memory; nothing is
// written to the disk. RestoreHeldProfiles puts every copy back to the text
// its file had when it was read. ResetSettings keeps the copies. Turning the
// hold on or off forgets every copy. The programs never hold profiles.
void HoldProfilesInMemory(bool hold);
void RestoreHeldProfiles();
