// What the streamed-music fuzz targets share: a game folder whose music file
// each input rewrites, and the data-file names that lead to it.
#pragma once
#include <string>

#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/block_writer.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace fuzzkit {

inline constexpr const char* kMusicGame = "fuzzmusic";

// The folder of the game (ending in a separator), made once.
inline const std::string& MusicFolder() {
    static const std::string folder = testkit::MakeTempDir("music_fuzz") + "/";
    return folder;
}

// Writes the music file and points the data-file names at it; the file
// layer starts empty.
inline void WriteMusicFile(const testkit::Bytes& bytes) {
    testkit::WritePlainFile(MusicFolder() + kMusicGame + ".ZV4", bytes);
    SetGameSection(kMusicGame);
    SetProgramLocation(MusicFolder().c_str(), kMusicGame);
    SetupDataFileNames();
    PF_InitFileSubSystem();
}

}  // namespace fuzzkit
