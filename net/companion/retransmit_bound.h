// Keeps ENet resending every reliable command in flight at a bounded
// interval, so that a live link that loses many datagrams is not taken for
// a dead one.
#pragma once
#include <enet/enet.h>
#include <enet/time.h>

#include <cstdint>

namespace netc {

// The longest wait before a reliable command is sent again, unless the
// link's own time-out for a new command (its round trip plus four times its
// variance) is longer.
constexpr uint32_t kMaxRetransmitMs = 500;

// ENet doubles a command's time-out at every resend and checks for
// time-outs only when the oldest command in flight is due. A command sent
// with the default round trip of 500 ms (the first one after the connect)
// whose acknowledgements are lost a few times has a time-out of seconds, and
// commands lost behind it wait that long: the window stays full, nothing is
// acknowledged, and after the peer time-out the link is dropped although the
// peer is alive. This bounds every command's time-out and has the next
// check made when the first of them is due.
void BoundRetransmits(ENetPeer* peer);

}  // namespace netc
