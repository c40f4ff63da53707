// The messages a session has received and not yet read: first in, first
// out, with the receive filters and a bound on what it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "net/companion/net_wire.h"

namespace netc {

struct QueuedMessage {
    int32_t from = 0;
    int32_t to = 0;
    Bytes bytes;
};

class ReceiveQueue {
public:
    static constexpr size_t kMaxMessages = 1024;
    static constexpr size_t kMaxBytes = size_t(1) << 20;

    // Queues a message; one over 1032 bytes, or one beyond the bound, is
    // dropped and counted instead.
    bool Push(QueuedMessage m);
    // Receive's rules: ALL (or no filter) takes the head; FROMPLAYER and
    // TOPLAYER take the index-th message from *from and/or to *to. A buffer
    // too small gets the size it needs in *size and the message stays.
    NetResult Take(int32_t* from, int32_t* to, uint32_t flags, uint32_t index, void* buffer, uint32_t* size);
    // Messages waiting for one player, or for any when player is 0.
    uint32_t Count(int32_t player) const;
    size_t Size() const { return messages_.size(); }
    // No room for another message of the largest size.
    bool Full() const { return messages_.size() >= kMaxMessages || bytes_ + kMaxData > kMaxBytes; }
    // At most half the bound held: a reader draining a full queue wakes
    // the service thread here, not at every message it takes.
    bool HalfEmpty() const { return messages_.size() <= kMaxMessages / 2 && bytes_ <= kMaxBytes / 2; }
    size_t Dropped() const { return dropped_; }
    size_t HeldBytes() const { return bytes_; }
    const std::deque<QueuedMessage>& Messages() const { return messages_; }
    void Clear();

private:
    std::deque<QueuedMessage> messages_;
    size_t bytes_ = 0;
    size_t dropped_ = 0;
};

}  // namespace netc
