// Saved games. A game is saved into one file, a block tree written
// unmasked: a "SAVE" block holding the state image ("VARS") and then, in
// type and number order, a block per glob worth keeping: "DBGL" (type,
// number and the time-stamp byte of a disk glob that is locked or was just
// used) or "HBGL" (length, type, number, modified flag and the bytes of a
// modified glob or of one without disk data, and for an inventory glob the
// object in its slot).
//
// The file is built in memory and replaces the old one only once it is
// wholly on disk, so that a failed save never loses the earlier one. A load
// reads the whole file and checks every block before anything changes;
// a file that fails a check is refused with a warning and the game goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Variable 8 after a save or load request.
inline constexpr int32_t kGameSaved = 201;
inline constexpr int32_t kGameNotSaved = 202;
inline constexpr int32_t kGameLoaded = 203;
inline constexpr int32_t kGameNotLoaded = 204;

// Block sizes of the glob blocks, their 8-byte headers included: a "DBGL"
// always, an "HBGL" before its glob's bytes, and the inventory's object
// number after them.
inline constexpr int32_t kDbglBytes = 13;
inline constexpr int32_t kHbglHeaderBytes = 17;
inline constexpr int32_t kHbglInventoryBytes = 2;

// The file's name: name when it is not empty, else the base path, a point
// and the slot in three digits. A name of 260 characters or more is fatal
// "SaveGame: 'forceSaveGameName' too long for buffer".
std::string SaveFileName(int slot, const char* name);

// Stops the sounds and writes the game; true when the whole file reached
// the disk under its name.
bool SaveGameFile(int slot, const char* name);
// Reads, checks and loads the file; true when the game was loaded, false
// (the game unchanged) when the file could not be read or failed a check.
bool LoadGameFile(int slot, const char* name);

// The file's bytes for the game as it is (what SaveGameFile writes).
std::vector<uint8_t> BuildSaveFile();
// Appends the glob's block (or nothing) to file.
void SaveGlob(std::vector<uint8_t>& file, int type, int number);

// The most bytes a saved game of this game can hold: the two headers, the
// state image, the whole heap and the largest block header for every
// directory entry. Longer files are refused unread.
int64_t MaxSaveFileBytes();
