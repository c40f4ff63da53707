/*
 * Runs a background thread that relays UDP datagrams between two loopback sockets, one facing the
 * client and one facing the target port. Each datagram received in either direction first ages the
 * held-back ones, then a seeded random roll drops, duplicates, holds or forwards it, and the
 * matching atomic counter is bumped so getters can read it from the test's thread. Replies from
 * the target go to the last client address seen. The destructor stops the loop, whose poll wakes
 * every 5 ms, joins the thread and closes the sockets.
 */
#include "testkit/udp_fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <vector>

namespace testkit {
namespace {

// Binding to port 0 lets the kernel choose a free port; getsockname reads back the chosen one.
// Returns -1 if any step fails.
int BoundSocket(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    if (port) *port = ntohs(a.sin_port);
    return fd;
}

struct Held {
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    // Counted down once per later datagram received; sent when it reaches zero.
    int after;  // datagrams still to pass it
};

}  // namespace

UdpFaultProxy::UdpFaultProxy(uint16_t targetPort, UdpFaults faults) : faults_(faults), targetPort_(targetPort) {
    clientFd_ = BoundSocket(&port_);
    targetFd_ = BoundSocket(nullptr);
    thread_ = std::thread([this] { Run(); });
}

UdpFaultProxy::~UdpFaultProxy() {
    stop_ = true;
    thread_.join();
    if (clientFd_ >= 0) close(clientFd_);
    if (targetFd_ >= 0) close(targetFd_);
}

void UdpFaultProxy::Run() {
    std::mt19937 gen(faults_.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(targetPort_);
    sockaddr_in client{};
    bool haveClient = false;
    std::vector<Held> held;
    auto send = [](int fd, const sockaddr_in& to, const std::vector<uint8_t>& b) {
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    while (!stop_) {
        pollfd fds[2] = {{clientFd_, POLLIN, 0}, {targetFd_, POLLIN, 0}};
        // After 5 ms with no traffic, held datagrams are released, so a delay never turns into a
        // loss at the end of an exchange.
        if (poll(fds, 2, 5) <= 0) {
            // Nothing else passes: what is held goes out after all.
            for (Held& h : held) send(h.fd, h.to, h.bytes);
            held.clear();
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            std::vector<uint8_t> buf(65536);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fds[i].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            buf.resize(size_t(n));
            int outFd = targetFd_;
            sockaddr_in to = target;
            if (i == 0) {
                client = from;
                haveClient = true;
            } else {
                // Target traffic before any client has sent is discarded without being counted.
                if (!haveClient) continue;
                outFd = clientFd_;
                to = client;
            }
            for (auto it = held.begin(); it != held.end();) {
                if (--it->after <= 0) {
                    send(it->fd, it->to, it->bytes);
                    it = held.erase(it);
                } else {
                    ++it;
                }
            }
            // The fault chances are cumulative thresholds. With the defaults 0.2, 0.1, 0.1: a roll
            // below 0.2 drops, below 0.3 duplicates, below 0.4 holds, otherwise forwards.
            const double roll = chance(gen);
            if (roll < faults_.drop) {
                ++dropped_;
            } else if (roll < faults_.drop + faults_.duplicate) {
                ++duplicated_;
                send(outFd, to, buf);
                send(outFd, to, buf);
            } else if (roll < faults_.drop + faults_.duplicate + faults_.delay) {
                ++delayed_;
                // Held for 1 to 3 later datagrams, so it arrives after datagrams sent later than
                // it.
                held.push_back({outFd, to, std::move(buf), 1 + int(gen() % 3)});
            } else {
                ++forwarded_;
                send(outFd, to, buf);
            }
        }
    }
}

}  // namespace testkit
