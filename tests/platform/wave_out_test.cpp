// The wave-out device: the queue's rules on the fake device, and the real
// device under SDL's disk driver, whose output file holds what it played.
#include "platform/wave_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "testkit/fake_wave_out.h"
#include "testkit/test_env.h"

namespace {

using platform::WaveHeader;

// The header points into this object's own vector, so a copy of a Buffer would leave its header
// aimed at the original's bytes.
struct Buffer {
    explicit Buffer(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
        header.data = data.data();
        header.bufferLength = static_cast<uint32_t>(data.size());
    }
    std::vector<uint8_t> data;
    WaveHeader header;
};

// The fake device plays chunks of 3 bytes. Trace: chunk one takes 1 2 3 from a; the paused chunk
// is 128s; chunk three takes 4 from a and 5 6 from b, finishing both; chunk four finds the queue
// empty and fills with 128.
TEST(WaveOutQueueTest, HeadersPlayInOrderAndAreMarkedDone) {
    testkit::FakeWaveOut device(3);
    Buffer a({1, 2, 3, 4}), b({5, 6});
    // Write refuses a header that has not been prepared.
    EXPECT_EQ(device.Write(&a.header), platform::kWaveOutUnprepared);
    ASSERT_EQ(device.Prepare(&a.header), platform::kWaveOutOk);
    ASSERT_EQ(device.Prepare(&b.header), platform::kWaveOutOk);
    ASSERT_EQ(device.Write(&a.header), platform::kWaveOutOk);
    // A header already in the queue cannot be queued a second time.
    EXPECT_EQ(device.Write(&a.header), platform::kWaveOutStillPlaying);
    ASSERT_EQ(device.Write(&b.header), platform::kWaveOutOk);
    // Six bytes are queued: four from a and two from b.
    EXPECT_EQ(device.QueuedBytes(), 6u);
    // Neither Unprepare nor Close is allowed while any header is still queued.
    EXPECT_EQ(device.Unprepare(&a.header), platform::kWaveOutStillPlaying);
    EXPECT_EQ(device.Close(), platform::kWaveOutStillPlaying);

    device.PlayChunks(1);
    EXPECT_FALSE(a.header.IsDone());
    device.Pause();
    device.PlayChunks(1);  // paused: silence, nothing taken
    device.Restart();
    device.PlayChunks(2);
    EXPECT_TRUE(a.header.IsDone());
    EXPECT_TRUE(b.header.IsDone());
    EXPECT_EQ(device.Captured(), (std::vector<uint8_t>{1, 2, 3, 128, 128, 128, 4, 5, 6, 128, 128, 128}));
    EXPECT_EQ(device.QueuedBytes(), 0u);
    // Once a is done, Unprepare succeeds, and the header then counts as unprepared again for
    // Write.
    EXPECT_EQ(device.Unprepare(&a.header), platform::kWaveOutOk);
    EXPECT_EQ(device.Write(&a.header), platform::kWaveOutUnprepared);
}

// A device told not to keep what it played holds the latest chunk only,
// and still takes the bytes from the queue in order.
TEST(WaveOutQueueTest, ADeviceThatKeepsNothingHoldsTheLatestChunk) {
    testkit::FakeWaveOut device(3);
    device.KeepPlayed(false);
    Buffer a({1, 2, 3, 4, 5});
    ASSERT_EQ(device.Prepare(&a.header), platform::kWaveOutOk);
    ASSERT_EQ(device.Write(&a.header), platform::kWaveOutOk);
    // The five bytes span two chunks, the second padded with 128; a third chunk finds the queue
    // empty and holds only 128s.
    const std::vector<uint8_t> expected[] = {{1, 2, 3}, {4, 5, 128}, {128, 128, 128}};
    for (const std::vector<uint8_t>& chunk : expected) {
        device.PlayChunks(1);
        EXPECT_EQ(device.Captured(), chunk);
    }
    EXPECT_TRUE(a.header.IsDone());
}

TEST(WaveOutQueueTest, ResetMarksTheQueuedHeadersDoneAndKeepsAPause) {
    // Chunks are 2 bytes here, so the first chunk takes 1 2 from a before the reset.
    testkit::FakeWaveOut device(2);
    Buffer a({1, 2, 3}), b({4});
    device.Prepare(&a.header);
    device.Prepare(&b.header);
    device.Write(&a.header);
    device.Write(&b.header);
    device.PlayChunks(1);
    device.Pause();
    // Reset both empties the queue and marks its headers done without needing a Restart, and the
    // pause survives it.
    ASSERT_EQ(device.Reset(), platform::kWaveOutOk);
    EXPECT_TRUE(a.header.IsDone());
    EXPECT_TRUE(b.header.IsDone());
    EXPECT_EQ(device.QueuedBytes(), 0u);
    EXPECT_TRUE(device.IsPaused());
    // A header written again starts from its first byte.
    device.Restart();
    // a is still prepared after the reset, so it can be written again without another Prepare.
    device.Write(&a.header);
    EXPECT_FALSE(a.header.IsDone());
    device.PlayChunks(2);
    // The first 1 2 was captured before the reset; the next two chunks replay a from its start and
    // pad the last chunk with 128.
    EXPECT_EQ(device.Captured(), (std::vector<uint8_t>{1, 2, 1, 2, 3, 128}));
    // Close succeeds now because the queue is empty.
    EXPECT_EQ(device.Close(), platform::kWaveOutOk);
}

TEST(WaveOutQueueTest, FailuresAreInjectedAndLogged) {
    testkit::FakeWaveOut device;
    Buffer a({1});
    // Only the next single Prepare fails with the given code; the call after it succeeds.
    device.FailNext("Prepare", 1, platform::kWaveOutNoMemory);
    EXPECT_EQ(device.Prepare(&a.header), platform::kWaveOutNoMemory);
    EXPECT_EQ(device.Prepare(&a.header), platform::kWaveOutOk);
    // The call log records the failed call as well as the one that succeeded.
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"Prepare", "Prepare"}));
    EXPECT_NE(platform::WaveOutErrorText(platform::kWaveOutNoMemory),
              platform::WaveOutErrorText(platform::kWaveOutUnprepared));
}

// Device numbers past the count are refused by both the capability query and the open call, and
// the open call reports why through its out parameter.
TEST(WaveOutDeviceTest, TheMapperAcceptsEightBitMono) {
    platform::WaveOutCaps caps;
    ASSERT_TRUE(platform::GetWaveOutCaps(platform::kWaveMapper, &caps));
    EXPECT_TRUE(caps.formats & platform::kWaveFormatMono8At11k);
    EXPECT_FALSE(caps.name.empty());
    EXPECT_FALSE(platform::GetWaveOutCaps(platform::WaveOutDeviceCount() + 5, &caps));
    int result = 0;
    EXPECT_EQ(platform::OpenWaveOut(platform::WaveOutDeviceCount() + 5, &result), nullptr);
    EXPECT_EQ(result, platform::kWaveOutBadDevice);
}

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    // The old value is copied into a string because getenv's pointer may not survive the setenv
    // below; name_ keeps only the pointer, so the name must outlive this object.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

// Polls every 2 ms; the unsigned subtraction still gives the elapsed time when the millisecond
// clock wraps past zero.
bool WaitDone(const WaveHeader& h, uint32_t ms) {
    const uint32_t start = platform::ClockMs();
    while (!h.IsDone()) {
        if (platform::ClockMs() - start > ms) return false;
        platform::SleepNanoseconds(2 * platform::kNanosecondsPerMs);
    }
    return true;
}

TEST(WaveOutDeviceTest, TheDiskDriverWritesWhatWasQueued) {
    const std::string file = testkit::MakeTempDir("diskaudio") + "/out.raw";
    // The variables are set before OpenWaveOut so that the device opens on the disk driver with
    // this output file; the ScopedEnv destructors restore them in reverse order.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file);
    ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    int result = -1;
    auto device = platform::OpenWaveOut(platform::kWaveMapper, &result);
    ASSERT_NE(device, nullptr) << platform::WaveOutErrorText(result);
    std::vector<uint8_t> pattern(3000);
    // The pattern is split at 1700 across two headers, so finding it whole in the file shows the
    // second buffer followed the first with no gap.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 1);
    Buffer a({pattern.begin(), pattern.begin() + 1700}), b({pattern.begin() + 1700, pattern.end()});
    ASSERT_EQ(device->Prepare(&a.header), platform::kWaveOutOk);
    ASSERT_EQ(device->Prepare(&b.header), platform::kWaveOutOk);
    ASSERT_EQ(device->Write(&a.header), platform::kWaveOutOk);
    ASSERT_EQ(device->Write(&b.header), platform::kWaveOutOk);
    // The 30-second limit only stops a stuck device from hanging the test.
    EXPECT_TRUE(WaitDone(a.header, 30000));
    EXPECT_TRUE(WaitDone(b.header, 30000));
    ASSERT_EQ(device->Close(), platform::kWaveOutOk);
    // The device is destroyed before the file is read, so the driver has finished writing its
    // output.
    device.reset();

    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = std::search(written.begin(), written.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, written.end()) << written.size() << " bytes written";
    // Silence around it: before the first write and after the queue ran dry.
    EXPECT_TRUE(std::all_of(written.begin(), at, [](uint8_t v) { return v == 128; }));
    EXPECT_TRUE(std::all_of(at + pattern.size(), written.end(), [](uint8_t v) { return v == 128; }));
}

}  // namespace
