/*
 * Each overridden call logs its name through Refuse, which either answers the armed failure result
 * or lets the call pass on to WaveOutDevice. PlayChunks drives playback by hand under the same
 * recursive mutex that Lock and Unlock expose.
 */
#include "testkit/fake_wave_out.h"

#include <algorithm>

namespace testkit {

bool FakeWaveOut::Refuse(const char* name, int* result) {
    calls_.push_back(name);
    // A failCount_ of -1 never counts down, so every matching call fails; a positive count fails
    // that many calls, then stops.
    if (failCount_ == 0 || failName_ != name) return false;
    if (failCount_ > 0) --failCount_;
    *result = failResult_;
    return true;
}

int FakeWaveOut::Prepare(platform::WaveHeader* header) {
    int r;
    return Refuse("Prepare", &r) ? r : WaveOutDevice::Prepare(header);
}

int FakeWaveOut::Unprepare(platform::WaveHeader* header) {
    int r;
    return Refuse("Unprepare", &r) ? r : WaveOutDevice::Unprepare(header);
}

int FakeWaveOut::Write(platform::WaveHeader* header) {
    int r;
    return Refuse("Write", &r) ? r : WaveOutDevice::Write(header);
}

int FakeWaveOut::Pause() {
    int r;
    return Refuse("Pause", &r) ? r : WaveOutDevice::Pause();
}

int FakeWaveOut::Restart() {
    int r;
    return Refuse("Restart", &r) ? r : WaveOutDevice::Restart();
}

int FakeWaveOut::Reset() {
    int r;
    return Refuse("Reset", &r) ? r : WaveOutDevice::Reset();
}

int FakeWaveOut::Close() {
    int r;
    return Refuse("Close", &r) ? r : WaveOutDevice::Close();
}

void FakeWaveOut::PlayChunks(int count) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) {
        // With keepPlayed_ false every chunk is written at offset 0, so the capture stays one
        // chunk long.
        const size_t at = keepPlayed_ ? captured_.size() : 0;
        captured_.resize(at + chunkBytes_);
        Play(captured_.data() + at, chunkBytes_);
    }
}

int FakeWaveOut::CallCount(const std::string& name) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
}

void FakeWaveOut::FailNext(const std::string& name, int count, int result) {
    failName_ = name;
    failCount_ = count;
    failResult_ = result;
}

}  // namespace testkit
