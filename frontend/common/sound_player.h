// The disc programs' sounds: a wave file played by name, once or in a loop,
// on its own while the program goes on (a new sound stops the one that
// plays). A file that is missing or no PCM wave plays nothing, and without a
// sound output everything is silent: no message in either case. The output
// opens at the first sound (SDL for audio only, beside FLTK).
#pragma once

#include <string_view>

namespace frontend {

// Stops the sound that plays and plays the file (a Windows-style path);
// false when it plays nothing.
bool PlaySoundFile(std::string_view file, bool loop);

// Stops the sound that plays.
void StopSound();

// Whether a sound plays.
bool SoundPlaying();

// Stops the sound and closes the output (at the program's end).
void CloseSoundOutput();

// A file over this size is not read.
inline constexpr size_t kLargestSoundFile = size_t{64} << 20;

}  // namespace frontend
