// Feeds arbitrary bytes to every parser of network input: the discovery
// datagrams, and the session frames in the host's and in a member's role.
// Besides no crash and no sanitizer report, it checks what may be queued:
// never a message over 1032 bytes, never one whose sender is not a player
// of the connection it came from.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/companion/net_wire.h"
#include "net/companion/receive_queue.h"
#include "net/companion/session_logic.h"

namespace {

const NetGuid kApp = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const NetGuid kInstance = {{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}};

// Splits the input into frames: one byte of connection (host role), two of
// length, then the frame.
struct Cursor {
    const uint8_t* p;
    size_t n;
    bool Next(uint8_t* conn, const uint8_t** frame, size_t* size) {
        if (n < 3) return false;
        *conn = p[0];
        size_t len = size_t(p[1]) | size_t(p[2]) << 8;
        p += 3;
        n -= 3;
        if (len > n) len = n;
        *frame = p;
        *size = len;
        p += len;
        n -= len;
        return true;
    }
};

void CheckSends(const netc::Effects& fx) {
    for (const netc::Outgoing& o : fx.sends) {
        const auto f = netc::ParseFrame(o.bytes.data(), o.bytes.size());
        if (!f) __builtin_trap();  // we send only frames we can read back
        if (f->kind == netc::FrameKind::kData && f->data.size() > netc::kMaxData) __builtin_trap();
    }
}

void RunHost(const uint8_t* data, size_t size) {
    netc::HostLogic host(kApp, kInstance, "fuzz", 16, 100);
    netc::Effects fx;
    host.CreateLocalPlayer("local", fx);
    netc::ReceiveQueue queue;
    for (uint32_t conn = 1; conn <= 3; ++conn) host.OnConnect(conn, 0);
    Cursor c{data, size};
    uint8_t conn = 0;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    while (c.Next(&conn, &frame, &len)) {
        const uint32_t from = conn % 5;  // 0 and 4 name no connection
        if (conn & 0x80) {
            host.OnDisconnect(from, fx);
        } else {
            netc::Effects step;
            host.OnFrame(from, frame, len, (conn & 0x40) == 0, step);
            for (const netc::QueuedMessage& m : step.deliveries) {
                const netc::Player* sender = host.FindPlayer(m.from);
                if (!sender || sender->conn != from || m.bytes.size() > netc::kMaxData) __builtin_trap();
                queue.Push(m);
            }
            CheckSends(step);
        }
        if (host.Players().size() > size_t(netc::kMaxPlayers)) __builtin_trap();
    }
    if (queue.Size() > netc::ReceiveQueue::kMaxMessages) __builtin_trap();
}

void RunMember(const uint8_t* data, size_t size) {
    netc::MemberLogic member(kApp, kInstance);
    netc::ReceiveQueue queue;
    Cursor c{data, size};
    uint8_t conn = 0;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    while (c.Next(&conn, &frame, &len)) {
        netc::Effects fx;
        member.OnFrame(frame, len, fx);
        for (const netc::QueuedMessage& m : fx.deliveries) {
            const netc::Player* sender = member.FindPlayer(m.from);
            const netc::Player* to = member.FindPlayer(m.to);
            if (!sender || sender->local || !to || !to->local || m.bytes.size() > netc::kMaxData)
                __builtin_trap();
            queue.Push(m);
        }
        if (member.Players().size() > size_t(netc::kMaxPlayers)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto q = netc::ParseQuery(data, size)) {
        const netc::Bytes again = netc::EncodeQuery(*q);
        if (again.size() != size) __builtin_trap();
    }
    if (const auto r = netc::ParseReply(data, size))
        if (r->name.size() > netc::kMaxName) __builtin_trap();
    if (const auto f = netc::ParseFrame(data, size)) {
        if (f->data.size() > netc::kMaxData || f->players.size() > size_t(netc::kMaxPlayers)) __builtin_trap();
        for (const netc::PlayerInfo& p : f->players)
            if (p.name.size() > netc::kMaxName) __builtin_trap();
        if (f->name.size() > netc::kMaxName) __builtin_trap();
    }
    if (size == 0) return 0;
    if (data[0] & 1)
        RunHost(data + 1, size - 1);
    else
        RunMember(data + 1, size - 1);
    return 0;
}
