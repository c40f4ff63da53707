// A loopback UDP port that no one holds now, so that each network test (and
// each pair of games) talks on a port of its own.
#pragma once

#include <cstdint>

namespace testkit {

// The port the system gave a socket bound to 127.0.0.1 and closed again; 0
// when no socket could be bound.
uint16_t FreeUdpPort();

}  // namespace testkit
