// The connections a host holds that have not finished their handshake: the
// transport's own (a connect answered, its acknowledgement awaited) and the
// session's (connected, no JOIN yet). Each takes one of the host's few
// connection slots, and a connect request costs its sender one datagram,
// so a burst of forged requests would keep every slot until the transport
// gave up on them, half a minute later. Here a connection that has not
// finished within kHandshakeDeadlineMs is dropped, and one address holds at
// most kPendingPerAddress of them: a further connect request from it is
// left unanswered (its sender asks again later, as after a lost datagram),
// so a burst from one address leaves the other slots free and keeps a real
// player from that address out only until the burst's connections expire.
// The transport reports what it sees; this decides, on the clock given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace netc {

constexpr uint32_t kHandshakeDeadlineMs = 2000;
constexpr size_t kPendingPerAddress = 4;

class PendingConnections {
public:
    // A pending connection key (unique while it lasts) from address, seen at
    // nowMs; one already known keeps its first time.
    void Seen(uint64_t key, uint32_t address, uint32_t nowMs);
    // Whether a new connect request from address is to be answered.
    bool Admits(uint32_t address) const;
    // The connection finished its handshake or is gone.
    void Forget(uint64_t key);
    // Forgets every connection not in live (sorted): the ones that went
    // without a word.
    void Keep(const std::vector<uint64_t>& live);
    // The connections past the deadline at nowMs; they are forgotten.
    std::vector<uint64_t> Expired(uint32_t nowMs);

    size_t Count() const { return pending_.size(); }

private:
    struct Entry {
        uint32_t address;
        uint32_t since;
    };
    std::map<uint64_t, Entry> pending_;
};

}  // namespace netc
