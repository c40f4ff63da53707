// How long a GUI test waits for something another process or the X server
// does: a game program to start, show a picture, log a line or end, the
// server to connect or deliver an event. Every wait ends as soon as what it
// waits for has come; the ceiling only bounds a wait for something that
// never comes. An instrumented program on a loaded machine can take many
// seconds for what takes a fraction of one on an idle one.
#pragma once

#include <chrono>

namespace guitest {

inline constexpr std::chrono::seconds kPatience{60};

}  // namespace guitest
