// A game that keeps much of the engine's state busy at once, for the tests
// and the fuzz target of the saved state image: the sample room with its
// actor walking in and talking, a ticker and two sleeping scripts with
// arguments, polygons, a sentence, a deferred start, sprites in a group,
// a script palette, object states, an array, the cursor shown twice over
// and user input switched on. A second room, never entered, holds an object
// that can be brought into the first as a flobject.
#pragma once

#include <cstdint>
#include <string>

#include "testkit/fake_clock.h"

namespace testkit {

inline constexpr char kBusyGame[] = "busygame";
inline constexpr int kBusyTickerVar = 100;  // the ticker counts here
inline constexpr int kBusySleeperScript = 5;
inline constexpr int kBusySpareRoom = 2;
inline constexpr int kBusyFlObject = 30;
inline constexpr uint32_t kBusyRandomSeed = 12345;

// Writes the game into folder, points the engine at it, starts and resets
// it (every allocation then repacks the heap) and runs frames, the clock
// advancing 50 ms each, then adds what no script of it does (sprites and
// the script palette where the build has them).
void StartBusyGame(const std::string& folder, FakeClock& clock, int frames);

}  // namespace testkit
