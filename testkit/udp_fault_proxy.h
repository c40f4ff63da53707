// A UDP relay on 127.0.0.1 that spoils traffic the way a bad network does:
// seeded, it drops, duplicates and holds back datagrams past later ones, in
// both directions. A client sends to Port(); the relay forwards to the
// target and back to the last client address it saw.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

namespace testkit {

struct UdpFaults {
    double drop = 0.2;
    double duplicate = 0.1;
    double delay = 0.1;  // held until a few later datagrams have passed
    uint32_t seed = 1;
};

class UdpFaultProxy {
public:
    UdpFaultProxy(uint16_t targetPort, UdpFaults faults);
    ~UdpFaultProxy();
    UdpFaultProxy(const UdpFaultProxy&) = delete;
    UdpFaultProxy& operator=(const UdpFaultProxy&) = delete;

    uint16_t Port() const { return port_; }
    uint64_t Forwarded() const { return forwarded_; }
    uint64_t Dropped() const { return dropped_; }
    uint64_t Duplicated() const { return duplicated_; }
    uint64_t Delayed() const { return delayed_; }

private:
    void Run();

    UdpFaults faults_;
    uint16_t targetPort_;
    int clientFd_ = -1;  // faces the client
    int targetFd_ = -1;  // faces the target
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> forwarded_{0}, dropped_{0}, duplicated_{0}, delayed_{0};
    std::thread thread_;
};

}  // namespace testkit
