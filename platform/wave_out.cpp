/*
 * Implements the wave output queue that every device shares, and the SDL device that drains it. A
 * caller prepares a header and Write links it at the tail. SDL's audio callback runs Play, which
 * copies bytes from the head, advances headPosition_ and takes each finished header out with its
 * done flag set. Write, Reset, Pause, Restart and Close hold the device lock, so they never run
 * during Play. Close is refused until the queue is empty.
 */
#include "platform/wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

std::string WaveOutErrorText(int result) {
    switch (result) {
        case kWaveOutOk:
            return "The operation succeeded.";
        case kWaveOutBadDevice:
            return "There is no such sound output device.";
        case kWaveOutNoDriver:
            return "The sound output system cannot be opened.";
        case kWaveOutNoMemory:
            return "There is not enough memory for the sound output.";
        case kWaveOutBadParam:
            return "A sound buffer or its header is missing.";
        case kWaveOutStillPlaying:
            return "The sound output device still has buffers queued.";
        case kWaveOutUnprepared:
            return "The sound buffer was not prepared for the device.";
        // kWaveOutError and any code not listed above land here.
        default:
            return "The sound output device reported an error.";
    }
}

// ---- The queue ----

int WaveOutDevice::Prepare(WaveHeader* header) {
    // Preparing only sets a flag: the buffer is neither copied nor read, so Play later reads the
    // caller's bytes in place.
    if (!header || !header->data) return kWaveOutBadParam;
    header->flags.fetch_or(kWaveHeaderPrepared, std::memory_order_relaxed);
    return kWaveOutOk;
}

int WaveOutDevice::Unprepare(WaveHeader* header) {
    if (!header) return kWaveOutBadParam;
    // A header still queued is refused, since the player may yet read it; the acquire load pairs
    // with the release stores in Write, Reset and Play.
    if (header->flags.load(std::memory_order_acquire) & kWaveHeaderInQueue) return kWaveOutStillPlaying;
    header->flags.fetch_and(~kWaveHeaderPrepared, std::memory_order_relaxed);
    return kWaveOutOk;
}

int WaveOutDevice::Write(WaveHeader* header) {
    if (!header || !header->data) return kWaveOutBadParam;
    WaveOutLock lock(this);
    // After a successful Close nothing more can be queued.
    if (closed_) return kWaveOutError;
    const uint32_t flags = header->flags.load(std::memory_order_acquire);
    if (!(flags & kWaveHeaderPrepared)) return kWaveOutUnprepared;
    if (flags & kWaveHeaderInQueue) return kWaveOutStillPlaying;
    // One store clears done and sets in-queue together, so a caller polling IsDone never sees the
    // header done while it waits in the queue.
    header->flags.store((flags & ~kWaveHeaderDone) | kWaveHeaderInQueue, std::memory_order_release);
    header->next = nullptr;
    // The queue is singly linked through next: an empty queue has both ends null, and tail_ makes
    // appending constant time.
    if (tail_)
        tail_->next = header;
    else
        head_ = header;
    tail_ = header;
    // Play subtracts each byte as it copies, so QueuedBytes falls through a buffer rather than in
    // whole buffers.
    queuedBytes_.fetch_add(header->bufferLength, std::memory_order_relaxed);
    return kWaveOutOk;
}

int WaveOutDevice::Pause() {
    WaveOutLock lock(this);
    // Play's loop stops on paused_, so the head and headPosition_ stay put and only silence is
    // written until Restart.
    paused_ = true;
    return kWaveOutOk;
}

int WaveOutDevice::Restart() {
    WaveOutLock lock(this);
    paused_ = false;
    return kWaveOutOk;
}

int WaveOutDevice::Reset() {
    WaveOutLock lock(this);
    // Headers leave in queue order, each marked done and no longer queued, so their owners may
    // unprepare or write them again; paused_ is left as it was.
    while (head_) {
        WaveHeader* h = head_;
        head_ = h->next;
        h->next = nullptr;
        const uint32_t flags = h->flags.load(std::memory_order_relaxed);
        h->flags.store((flags & ~kWaveHeaderInQueue) | kWaveHeaderDone, std::memory_order_release);
    }
    tail_ = nullptr;
    // The next buffer written starts at its first byte, not where the discarded head had got to.
    headPosition_ = 0;
    queuedBytes_.store(0, std::memory_order_relaxed);
    return kWaveOutOk;
}

int WaveOutDevice::Close() {
    WaveOutLock lock(this);
    // With headers still queued the device stays open; a caller resets first.
    if (head_) return kWaveOutStillPlaying;
    closed_ = true;
    return kWaveOutOk;
}

void WaveOutDevice::Play(uint8_t* out, uint32_t n) {
    while (n > 0 && head_ && !paused_) {
        WaveHeader* h = head_;
        const uint32_t left = h->bufferLength - std::min(headPosition_, h->bufferLength);
        const uint32_t take = std::min(n, left);
        // Example: a 1000-byte head at position 600 with n = 512 gives take = 400; the head is
        // finished and marked done, and the loop takes the last 112 bytes from the next header.
        std::memcpy(out, h->data + headPosition_, take);
        out += take;
        n -= take;
        headPosition_ += take;
        queuedBytes_.fetch_sub(take, std::memory_order_relaxed);
        // The output filled before this buffer ended: it stays at the head, and the next call
        // resumes at headPosition_.
        if (headPosition_ < h->bufferLength) break;
        // A zero-length header reaches here at once with take = 0, and is marked done without a
        // byte played.
        head_ = h->next;
        if (!head_) tail_ = nullptr;
        h->next = nullptr;
        headPosition_ = 0;
        const uint32_t flags = h->flags.load(std::memory_order_relaxed);
        h->flags.store((flags & ~kWaveHeaderInQueue) | kWaveHeaderDone, std::memory_order_release);
    }
    // Whatever is left of out is filled with the unsigned midpoint: all of it when paused or
    // empty, none when the queue supplied every byte.
    std::memset(out, kWaveOutSilence, n);
}

// ---- The SDL device ----

namespace {

// Bytes the player takes from the queue at a time: a re-mix in place is
// heard from the next pull on.
constexpr uint16_t kPullBytes = 512;

// The device behind OpenWaveOut: its SDL callback drives the inherited Play, and its Lock and
// Unlock are SDL's device lock, so Play and the queue operations exclude each other.
class SdlWaveOut final : public WaveOutDevice {
public:
    ~SdlWaveOut() override { Shut(); }

    int Open(int device) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kWaveOutNoDriver;
        // Recorded before any later failure, so the destructor's Shut balances the init even when
        // Open returns an error.
        subsystem_ = true;
        const char* name = nullptr;
        if (device != kWaveMapper) {
            // Indices count SDL's playback devices; kWaveMapper leaves name null, and SDL then
            // opens its default output.
            if (device < 0 || device >= SDL_GetNumAudioDevices(0)) return kWaveOutBadDevice;
            name = SDL_GetAudioDeviceName(device, 0);
        }
        SDL_AudioSpec want{};
        want.freq = kWaveOutRate;
        want.format = AUDIO_U8;
        want.channels = 1;
        // For 8-bit mono one sample is one byte, so each pull is 512 bytes, about 46 ms at 11025
        // Hz.
        want.samples = kPullBytes;
        want.callback = Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware plays.
        id_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (id_ == 0) return kWaveOutNoDriver;
        // The callback, and so Play, runs only from here on.
        SDL_PauseAudioDevice(id_, 0);
        return kWaveOutOk;
    }

    int Close() override {
        const int result = WaveOutDevice::Close();
        // The SDL device closes only when the base accepted; a refused Close leaves it playing.
        if (result == kWaveOutOk) Shut();
        return result;
    }

    void Lock() override {
        // Before Open succeeds and after Shut there is no device, so the lock is skipped.
        if (id_) SDL_LockAudioDevice(id_);
    }
    void Unlock() override {
        if (id_) SDL_UnlockAudioDevice(id_);
    }

private:
    // SDL's audio thread, with the device lock held.
    static void SDLCALL Callback(void* self, Uint8* stream, int len) {
        static_cast<SdlWaveOut*>(self)->Play(stream, static_cast<uint32_t>(len));
    }

    // Clearing id_ and subsystem_ makes a second call, as from the destructor after Close, do
    // nothing.
    void Shut() {
        if (id_) SDL_CloseAudioDevice(id_);
        id_ = 0;
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }

    SDL_AudioDeviceID id_ = 0;
    bool subsystem_ = false;
};

// Holds the audio subsystem open for a query.
class AudioSubsystem {
public:
    // The destructor quits only when this init succeeded, keeping SDL's init and quit calls
    // paired.
    AudioSubsystem() : open_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AudioSubsystem() {
        if (open_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool IsOpen() const { return open_; }

private:
    bool open_;
};

}  // namespace

int WaveOutDeviceCount() {
    AudioSubsystem audio;
    if (!audio.IsOpen()) return 0;
    // A negative count from SDL is reported as 0 devices.
    return std::max(SDL_GetNumAudioDevices(0), 0);
}

bool GetWaveOutCaps(int device, WaveOutCaps* caps) {
    AudioSubsystem audio;
    if (!audio.IsOpen() || !caps) return false;
    std::string name;
    if (device == kWaveMapper) {
        // The mapper is the sound system's default output.
        char* defaultName = nullptr;
        SDL_AudioSpec spec{};
        if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0 && defaultName) name = defaultName;
        SDL_free(defaultName);
        if (name.empty()) name = "Default sound output";
    } else {
        if (device < 0 || device >= SDL_GetNumAudioDevices(0)) return false;
        const char* n = SDL_GetAudioDeviceName(device, 0);
        name = n ? n : "";
    }
    SDL_version v;
    SDL_GetVersion(&v);
    *caps = {};
    // The major version goes in the high byte, the minor in the low.
    caps->driverVersion = (static_cast<uint32_t>(v.major) << 8) | v.minor;
    caps->name = name.substr(0, kMaxDeviceNameLength);
    // The sound system converts every format and rate to the hardware's.
    caps->formats = kWaveFormatAll;
    caps->channels = 2;
    return true;
}

std::unique_ptr<WaveOutDevice> OpenWaveOut(int device, int* result) {
    auto out = std::make_unique<SdlWaveOut>();
    const int r = out->Open(device);
    if (result) *result = r;
    // On failure the device is destroyed here, and its destructor's Shut releases whatever Open
    // had taken.
    if (r != kWaveOutOk) return nullptr;
    return out;
}

}  // namespace platform
