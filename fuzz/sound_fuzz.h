// What the sound fuzz targets share: a store with a few sound globs and the
// script variables that the sound layer reads, and sound globs put straight
// into it.
#pragma once
#include <cstdint>
#include <cstring>

#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/small_game.h"

namespace fuzzkit {

// Sound numbers 1 .. count - 1 and 256 global variables on a fresh 1 MB heap.
inline void StartSoundStore(int count) {
    testkit::SizeSmallGame({.variables = 256, .sounds = static_cast<uint16_t>(count), .heapKb = 1024});
}

inline void PutSoundGlob(int number, const uint8_t* data, size_t size) {
    uint8_t* p = AllocateGlob(kGlobSound, number, static_cast<int32_t>(size));
    if (size != 0) std::memcpy(p, data, size);
}

}  // namespace fuzzkit
