// A builder game for the resource tests: room 1's data holds one glob of each
// kind that scripts load, lock, free, queue and measure (a script, a sound, a
// costume, an image and a charset, besides the room and its room image), and
// a second room holds a picture of one colour, to be read ahead before it is
// entered. Also a loose costume file, as games replace costumes from.
#pragma once

#include <cstdint>
#include <string>

#include "testkit/block_writer.h"

namespace testkit {

class GameBuilder;

// The numbers of the globs the game holds; every one lies in room 1's data.
inline constexpr int kResourceRoom = 1;
inline constexpr int kResourceScript = 5;
inline constexpr int kResourceSound = 3;
inline constexpr int kResourceCostume = 2;
inline constexpr int kResourceImage = 4;
inline constexpr int kResourceCharset = 1;  // the sample game's charset
// The second room: a plain picture of kResourceSecondRoomColour.
inline constexpr int kResourceSecondRoom = 2;
inline constexpr uint8_t kResourceSecondRoomColour = 7;
inline constexpr uint8_t kResourceSecondRoomRgb[3] = {200, 40, 90};
// Sample frames of the sound's "SDAT".
inline constexpr int kResourceSoundSamples = 300;

// The blocks as the game holds them, for their sizes and contents.
Bytes ResourceGameScript();
Bytes ResourceGameSound();
Bytes ResourceGameImage();
// The costume (the sample actor's).
Bytes ResourceGameCostume();

// Adds both rooms and the globs. The sound's directory size is "not given"
// when soundSizeGiven is false, so that it is read from its data file.
void AddResourceGlobs(GameBuilder& builder, bool soundSizeGiven = true);

// Writes block (an "AKOS" costume, or anything a test wants to try) as a loose
// file at path; returns the path.
std::string WriteLooseCostumeFile(const std::string& path, const Bytes& block);

// The read-ahead game: the boot script queues the second room (its room
// image, then the room) for reading in the frames' spare time, sleeps half a
// second, writes "ahead" into "<game>.log" when the room is then wholly read
// ("late" otherwise), enters the room, holds a few frames and quits. Written
// into folder with its companion, defaults file (a window at zoom 1) and a
// link to program.
void WriteReadAheadGame(const std::string& folder, const std::string& game, const std::string& program);

}  // namespace testkit
