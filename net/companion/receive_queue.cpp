/*
 * Holds received messages in a deque with a running byte total. Push enforces the bounds on that
 * total and on the message count. Take finds, copies and by default removes one message by the
 * receive flags, while Count and Clear read or reset the same state that the header's Full and
 * HalfEmpty test.
 */
#include "net/companion/receive_queue.h"

#include <cstring>

namespace netc {

bool ReceiveQueue::Push(QueuedMessage m) {
    // The size is tested first, so an oversized message never enters the byte sum; a refused
    // message is counted in dropped_ and no older one is evicted.
    if (m.bytes.size() > kMaxData || messages_.size() >= kMaxMessages ||
        bytes_ + m.bytes.size() > kMaxBytes) {
        ++dropped_;
        return false;
    }
    bytes_ += m.bytes.size();
    messages_.push_back(std::move(m));
    return true;
}

NetResult ReceiveQueue::Take(int32_t* from, int32_t* to, uint32_t flags, uint32_t index, void* buffer,
                             uint32_t* size) {
    if (!from || !to || !size) return NET_ERR_INVALIDPARAMS;
    const bool byFrom = (flags & NET_RECEIVE_FROMPLAYER) != 0;
    const bool byTo = (flags & NET_RECEIVE_TOPLAYER) != 0;
    // With no filter flag at all, index is ignored and the head is taken, just as with ALL.
    const bool all = (flags & NET_RECEIVE_ALL) != 0 || (!byFrom && !byTo);
    auto it = messages_.end();
    if (all) {
        it = messages_.begin();
    } else {
        uint32_t seen = 0;
        for (auto m = messages_.begin(); m != messages_.end(); ++m) {
            if ((byFrom && m->from != *from) || (byTo && m->to != *to)) continue;
            // index counts only matching messages: with FROMPLAYER and index 1, the second message
            // from *from is taken.
            if (seen++ == index) {
                it = m;
                break;
            }
        }
    }
    if (it == messages_.end()) return NET_ERR_NOMESSAGES;
    const uint32_t needed = uint32_t(it->bytes.size());
    // A null buffer works as a size query; either way the message stays queued.
    if (!buffer || *size < needed) {
        *size = needed;
        return NET_ERR_BUFFERTOOSMALL;
    }
    if (needed) std::memcpy(buffer, it->bytes.data(), needed);
    *size = needed;
    *from = it->from;
    *to = it->to;
    // PEEK copies the message but leaves it and the byte total as they were.
    if (!(flags & NET_RECEIVE_PEEK)) {
        bytes_ -= it->bytes.size();
        messages_.erase(it);
    }
    return NET_OK;
}

uint32_t ReceiveQueue::Count(int32_t player) const {
    uint32_t n = 0;
    for (const QueuedMessage& m : messages_)
        if (player == 0 || m.to == player) ++n;
    return n;
}

void ReceiveQueue::Clear() {
    messages_.clear();
    bytes_ = 0;
}

}  // namespace netc
