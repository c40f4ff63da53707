// Wave output: a device that plays 8-bit unsigned mono samples from buffers
// that the caller owns. The caller prepares a header for each buffer, writes
// headers to the device's queue and later finds them marked done once the
// device has played them; the device never calls the caller. The real device
// runs on SDL's audio thread at 11025 Hz; tests drive a fake one by hand.
//
// Threads: the device's player (SDL's audio thread) touches only the queue,
// the queued byte count and the done flags. Write, Reset, Pause, Restart and
// Close take the device lock themselves; a caller that changes the bytes of a
// buffer the device holds takes it too (WaveOutLock), so that the player
// never reads a half-changed buffer. The done flag is set with release order
// and read with acquire order: once a caller sees it, the player is through
// with the buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Header flags.
inline constexpr uint32_t kWaveHeaderDone = 0x01;      // played (or thrown out by a reset)
inline constexpr uint32_t kWaveHeaderPrepared = 0x02;  // prepared for the device
inline constexpr uint32_t kWaveHeaderInQueue = 0x10;   // in the device's queue

// The device's view of one buffer. The owner fills data, bufferLength and
// user; the device links queued headers through next.
struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    uintptr_t user = 0;
    std::atomic<uint32_t> flags{0};
    uint32_t loops = 0;
    WaveHeader* next = nullptr;
    uintptr_t reserved = 0;

    bool IsDone() const { return (flags.load(std::memory_order_acquire) & kWaveHeaderDone) != 0; }
};

// Results of the device operations.
enum WaveOutResult : int {
    kWaveOutOk = 0,
    kWaveOutError = 1,      // unspecified failure
    kWaveOutBadDevice = 2,  // no such device
    kWaveOutNoDriver = 6,   // the sound system cannot be opened
    kWaveOutNoMemory = 7,
    kWaveOutBadParam = 11,      // a missing header or buffer
    kWaveOutStillPlaying = 33,  // the header or the device still has buffers queued
    kWaveOutUnprepared = 34,    // the header was not prepared
};

// The text of a result, for the settings file and the dialogs.
std::string WaveOutErrorText(int result);

// Play rate and format of every device: 8-bit unsigned mono.
inline constexpr int kWaveOutRate = 11025;
// Silence in 8-bit unsigned samples.
inline constexpr uint8_t kWaveOutSilence = 128;

// The queue and the player's side of a device, shared by the real device and
// the tests' fake.
class WaveOutDevice {
public:
    WaveOutDevice() = default;
    virtual ~WaveOutDevice() = default;
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    virtual int Prepare(WaveHeader* header);
    virtual int Unprepare(WaveHeader* header);
    // Appends a prepared header to the queue; its done flag is cleared.
    virtual int Write(WaveHeader* header);
    // Holds the player: it plays silence and takes nothing from the queue.
    virtual int Pause();
    virtual int Restart();
    // Empties the queue: every queued header is marked done and leaves it.
    // A paused device stays paused.
    virtual int Reset();
    // Ends the device; refused while buffers are queued.
    virtual int Close();

    // The device lock, taken around every change of a queued buffer's bytes.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    // Bytes queued and not yet played.
    uint32_t QueuedBytes() const { return queuedBytes_.load(std::memory_order_relaxed); }
    bool IsPaused() const { return paused_; }

protected:
    // The player: fills n bytes of out from the head of the queue, marking
    // each header done as its last byte is taken; silence once the queue is
    // empty or while paused. Called with the device lock held; allocates
    // nothing and calls nothing outside the device.
    void Play(uint8_t* out, uint32_t n);

private:
    WaveHeader* head_ = nullptr;
    WaveHeader* tail_ = nullptr;
    uint32_t headPosition_ = 0;  // bytes of the head header already played
    std::atomic<uint32_t> queuedBytes_{0};
    bool paused_ = false;
    bool closed_ = false;
};

// Holds a device's lock for a scope.
class WaveOutLock {
public:
    explicit WaveOutLock(WaveOutDevice* device) : device_(device) {
        if (device_) device_->Lock();
    }
    ~WaveOutLock() {
        if (device_) device_->Unlock();
    }
    WaveOutLock(const WaveOutLock&) = delete;
    WaveOutLock& operator=(const WaveOutLock&) = delete;

private:
    WaveOutDevice* device_;
};

// The wave mapper: the system's default output.
inline constexpr int kWaveMapper = -1;

// Output devices of the sound system (0 when it cannot be opened).
int WaveOutDeviceCount();

// Format bits of a device's capabilities: 8-bit mono at 11.025 kHz is 1, and
// so on through 16-bit stereo at 44.1 kHz, 2048 (channels, bits and rate).
inline constexpr uint32_t kWaveFormatMono8At11k = 0x001;
inline constexpr uint32_t kWaveFormatAll = 0xFFF;

// Device names are cut to this many characters.
inline constexpr size_t kMaxDeviceNameLength = 31;

struct WaveOutCaps {
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    uint32_t driverVersion = 0;
    std::string name;
    uint32_t formats = 0;
    uint16_t channels = 0;
    uint32_t support = 0;
};

// Capabilities of device (0..count - 1, or kWaveMapper); false when there is
// no such device.
bool GetWaveOutCaps(int device, WaveOutCaps* caps);

// Opens device (0..count - 1, or kWaveMapper) for 8-bit unsigned mono at
// 11025 Hz and starts its player; nullptr with *result set on failure. The
// sound system converts to what the hardware plays.
std::unique_ptr<WaveOutDevice> OpenWaveOut(int device, int* result);

}  // namespace platform
