// A wave-out device for tests: it plays only when the test says so, in
// chunks of a set size as a sound card's DMA transfer takes them, reading
// each byte as it plays it into a capture. It logs every call and can be
// told to refuse calls.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave_out.h"

namespace testkit {

class FakeWaveOut final : public platform::WaveOutDevice {
public:
    explicit FakeWaveOut(uint32_t chunkBytes = 2048) : chunkBytes_(chunkBytes) {}

    int Prepare(platform::WaveHeader* header) override;
    int Unprepare(platform::WaveHeader* header) override;
    int Write(platform::WaveHeader* header) override;
    int Pause() override;
    int Restart() override;
    int Reset() override;
    int Close() override;
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

    // Plays count chunks: each takes the chunk size in bytes from the queue
    // (silence once it is empty or while paused) and appends them to the
    // capture.
    void PlayChunks(int count = 1);

    // With keep false, each chunk played overwrites the one before in the
    // capture, which then holds only the latest chunk: for callers that
    // play a lot and look at none of it.
    void KeepPlayed(bool keep) { keepPlayed_ = keep; }

    std::vector<uint8_t>& Captured() { return captured_; }

    // Names of the calls made, in order ("Write", "Reset", ...).
    std::vector<std::string>& Calls() { return calls_; }
    int CallCount(const std::string& name) const;

    // The next count calls named name answer result instead of doing
    // anything (count -1: every call from now on).
    void FailNext(const std::string& name, int count, int result = platform::kWaveOutError);

private:
    bool Refuse(const char* name, int* result);

    std::recursive_mutex mutex_;
    uint32_t chunkBytes_;
    bool keepPlayed_ = true;
    std::vector<uint8_t> captured_;
    std::vector<std::string> calls_;
    std::string failName_;
    int failCount_ = 0;
    int failResult_ = 0;
};

}  // namespace testkit
