// FIFOs for the tests of files that must never be waited for: one made in
// the place of a file, and a guard that, should the code under test block in
// its open after all, frees it after a few seconds by opening the FIFO's
// writing end (the reader then sees the end of the file). A regression so
// fails the test's time check instead of hanging the suite. (A FIFO opened
// for reading and writing never blocks in its open; nothing frees its
// reads.)
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testkit {

// Makes a FIFO at path (whatever was there goes first); false when it
// cannot.
bool MakeFifo(const std::string& path);

class FifoGuard {
public:
    explicit FifoGuard(std::string path, std::chrono::milliseconds after = std::chrono::seconds(5));
    ~FifoGuard();
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    // Whether it had to free a reader: something waited in its open.
    bool Freed() const { return freed_; }

private:
    std::string path_;
    std::chrono::milliseconds after_;
    bool done_ = false;
    std::atomic<bool> freed_{false};
    std::thread thread_;
    struct Sync;
    Sync* sync_;
};

}  // namespace testkit
