/*
 * Walks a peer's reliable commands in flight, lowers each one's time-out to the cap, and brings
 * the peer's next time-out check forward to the earliest due time among them.
 */
#include "net/companion/retransmit_bound.h"

#include <algorithm>

namespace netc {

void BoundRetransmits(ENetPeer* peer) {
    ENetList* sent = &peer->sentReliableCommands;
    if (enet_list_empty(sent)) return;
    // A round trip of 400 with variance 50 gives 600, which replaces 500 as the cap.
    const uint32_t cap = std::max(kMaxRetransmitMs, peer->roundTripTime + 4 * peer->roundTripTimeVariance);
    uint32_t due = 0;
    bool any = false;
    for (ENetListIterator it = enet_list_begin(sent); it != enet_list_end(sent); it = enet_list_next(it)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
        command->roundTripTimeout = std::min(command->roundTripTimeout, cap);
        const uint32_t at = command->sentTime + command->roundTripTimeout;
        if (!any || ENET_TIME_LESS(at, due)) due = at;
        any = true;
    }
    if (ENET_TIME_LESS(due, peer->nextTimeout)) peer->nextTimeout = due;
}

}  // namespace netc
