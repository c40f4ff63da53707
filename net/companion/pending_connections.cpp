/*
 * Tracks handshakes in a map from connection key to its address and first-seen time. Seen adds
 * entries, Admits counts them per address, and Forget, Keep and Expired remove them; Expired
 * returns the removed keys so the caller can drop those connections.
 */
#include "net/companion/pending_connections.h"

#include <algorithm>

namespace netc {

void PendingConnections::Seen(uint64_t key, uint32_t address, uint32_t nowMs) {
    // try_emplace leaves an existing key untouched, so a repeated report cannot push back its
    // deadline.
    pending_.try_emplace(key, Entry{address, nowMs});
}

bool PendingConnections::Admits(uint32_t address) const {
    size_t count = 0;
    for (const auto& [key, e] : pending_) count += e.address == address;
    return count < kPendingPerAddress;
}

void PendingConnections::Forget(uint64_t key) {
    pending_.erase(key);
}

void PendingConnections::Keep(const std::vector<uint64_t>& live) {
    std::erase_if(pending_, [&](const auto& e) { return !std::binary_search(live.begin(), live.end(), e.first); });
}

std::vector<uint64_t> PendingConnections::Expired(uint32_t nowMs) {
    std::vector<uint64_t> gone;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The unsigned difference gives the right age across a clock wrap: since 0xFFFFFF00 and
        // now 0x100 give 0x200, which is 512 ms.
        if (nowMs - it->second.since >= kHandshakeDeadlineMs) {
            gone.push_back(it->first);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

}  // namespace netc
