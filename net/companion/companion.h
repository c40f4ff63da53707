// The network companion library: the two exports, the providers, and the
// object each create makes. The functions below the exports are for the
// tests, which link this code directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "net/companion/net_wire.h"
#include "net/net_abi.h"

extern "C" {
__attribute__((visibility("default"))) int32_t InitBreltNetSubSystem(NetEntryTable* table);
__attribute__((visibility("default"))) void DeinitBreltNetSubSystem(void);
}

namespace netc {

// The discovery port: $BRELT_NET_PORT when it is set, else 28761.
uint16_t DiscoveryPort();

// The two providers' ids.
extern const NetGuid kLanProvider;
extern const NetGuid kLoopbackProvider;

namespace testing {
// Incoming messages dropped because the queue was full.
size_t DroppedMessages(NetSession* session);
// How long a silent peer is kept (5000 ms unless a test shortens it).
void SetPeerTimeoutMs(uint32_t ms);
// Sends bytes as they are to the host of a joined member session.
bool SendRawFrame(NetSession* session, const Bytes& frame, bool reliable);
// The addresses a session's sockets are bound to (zero when it has none).
sockaddr_in SessionAddress(NetSession* session);
sockaddr_in DiscoveryAddress(NetSession* session);
// Where the last enumeration's socket was bound and where it sent its query.
sockaddr_in LastQuerySource();
sockaddr_in LastQueryTarget();
// Points a session found by the last enumeration elsewhere (a relay).
bool RedirectFound(NetSession* session, const NetGuid& instance, uint16_t port);
}  // namespace testing

}  // namespace netc
