/*
 * Drives sound output through an outside audio library found at run time. The load finds twelve
 * entry points by names given in settings and starts the library; after that, each of the eight
 * channels holds one handle loaded from a sound glob's XDAT block. All state lives in one
 * file-wide record, so channels can start, be served or report only after a successful load. Ends
 * reach the sound layer through SoundChannelEnded with the channel number, and the pause and
 * service bookkeeping comes from the shared library_backend code.
 */
#include "devices/sound_out/miles_backend.h"

#include <string>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "devices/sound_out/library_backend.h"
#include "platform/miles.h"
#include "platform/sound_module.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/settings.h"

namespace miles {

namespace {

using sound_out::kEndFinished;
using sound_out::kEndStopped;

constexpr int kChannels = sound_out::kLibraryChannels;
// Id of the block inside a sound glob whose payload, past its header, is handed to the library.
constexpr uint32_t kXDAT = MakeId("XDAT");
// Stored in Channel::loop for a looping channel; only whether it is non-zero is tested, by Loops.
constexpr int kLoopFlag = 4;

// The entry points, in the order they are looked up.
struct Entries {
    // Each member stays nullptr until FindEntries finds it, and FreeLibrary clears them all again.
    platform::AilQuickShutdownFn quickShutdown = nullptr;
    platform::AilQuickUnloadFn quickUnload = nullptr;
    platform::AilQuickHaltFn quickHalt = nullptr;
    platform::AilQuickSetMsPositionFn quickSetMsPosition = nullptr;
    platform::AilQuickStatusFn quickStatus = nullptr;
    platform::AilQuickPlayFn quickPlay = nullptr;
    platform::AilQuickMsPositionFn quickMsPosition = nullptr;
    platform::AilQuickLoadMemFn quickLoadMem = nullptr;
    platform::AilQuickLoadFn quickLoad = nullptr;
    platform::AilQuickStartupFn quickStartup = nullptr;
    platform::AilServeFn serve = nullptr;
    platform::AilQuickHandlesFn quickHandles = nullptr;
};

// An empty handle marks a free channel; the other fields only matter while a handle is set.
struct Channel {
    platform::MilesHandle handle = nullptr;
    int32_t savedPosition = 0;  // ms
    int loop = 0;
    uint32_t dataStart = 0;
    int globType = 0;
    int globNumber = 0;
};

struct State {
    const platform::SoundModule* library = nullptr;
    bool loaded = false;
    Entries ail;
    Channel channels[kChannels];
    sound_out::LibraryRun run;
};

// The back end's one record; ResetMiles replaces it with a fresh State, including the pause count.
State g_miles;

// The count passed to quickPlay: 0 for a looping channel, 1 otherwise.
uint32_t Loops(const Channel& c) {
    return c.loop ? 0 : 1;
}

// Halts and frees the channel's handle.
void FreeChannel(Channel& c) {
    // The halt comes before the unload, and clearing the record afterwards marks the channel free.
    g_miles.ail.quickHalt(c.handle);
    g_miles.ail.quickUnload(c.handle);
    c = Channel{};
}

// Frees the channel's handle and reports its end.
void EndChannel(int channel, int type) {
    // Freeing comes first, so anything reached through SoundChannelEnded sees the channel free;
    // the second value passed is the channel number.
    FreeChannel(g_miles.channels[channel]);
    SoundChannelEnded(type, channel);
}

// Looks up the entry whose name the setting plain gives, by default the
// decorated export name: "_" plain "@" argument bytes.
template <typename Fn>
bool Find(Fn* entry, const char* plain, int argumentBytes) {
    // For example, AIL_quick_play with 8 argument bytes gives the default _AIL_quick_play@8, which
    // is used when the setting named AIL_quick_play gives nothing else.
    std::string decorated = "_";
    decorated += plain;
    decorated += '@';
    decorated += std::to_string(argumentBytes);
    *entry = reinterpret_cast<Fn>(g_miles.library->Find(GetIniString(plain, decorated.c_str())));
    return *entry != nullptr;
}

// The && chain stops at the first name not found and leaves later entries unset; the caller then
// clears them all.
bool FindEntries() {
    Entries& e = g_miles.ail;
    return Find(&e.quickShutdown, "AIL_quick_shutdown", 0) && Find(&e.quickUnload, "AIL_quick_unload", 4) &&
           Find(&e.quickHalt, "AIL_quick_halt", 4) &&
           Find(&e.quickSetMsPosition, "AIL_quick_set_ms_position", 8) &&
           Find(&e.quickStatus, "AIL_quick_status", 4) && Find(&e.quickPlay, "AIL_quick_play", 8) &&
           Find(&e.quickMsPosition, "AIL_quick_ms_position", 4) &&
           Find(&e.quickLoadMem, "AIL_quick_load_mem", 8) && Find(&e.quickLoad, "AIL_quick_load", 4) &&
           Find(&e.quickStartup, "AIL_quick_startup", 20) && Find(&e.serve, "AIL_serve", 0) &&
           Find(&e.quickHandles, "AIL_quick_handles", 12);
}

// Only forgets the module pointer and the entries; nothing here releases the module.
void FreeLibrary() {
    g_miles.library = nullptr;
    g_miles.ail = Entries{};
}

// Every handle halts at its place, which is kept for the resume.
void HaltAllHandles() {
    for (Channel& c : g_miles.channels) {
        if (!c.handle) continue;
        // The position is read before the halt, so a resume continues where the handle stood.
        c.savedPosition = g_miles.ail.quickMsPosition(c.handle);
        g_miles.ail.quickHalt(c.handle);
    }
}

// Every handle is set back to its kept place, then every one plays on.
void ResumeAllHandles() {
    // Every handle is placed before any plays, so none starts before all of them are repositioned.
    for (Channel& c : g_miles.channels)
        if (c.handle) g_miles.ail.quickSetMsPosition(c.handle, c.savedPosition);
    for (Channel& c : g_miles.channels)
        if (c.handle) g_miles.ail.quickPlay(c.handle, Loops(c));
}

// The library is served, then the handles that stopped playing end.
void CheckHandles() {
    // The library is served before any status is read. A handle whose status is anything but
    // playing, including one whose play failed at start, ends as finished (type 2).
    g_miles.ail.serve();
    for (int c = 0; c < kChannels; ++c)
        if (g_miles.channels[c].handle &&
            g_miles.ail.quickStatus(g_miles.channels[c].handle) != platform::kMilesStatusPlaying)
            EndChannel(c, kEndFinished);
}

// Passing ChannelIsPlaying as the fourth function lets the sound layer ask this back end whether a
// channel plays.
sound_out::StartStopBackEnd<miles::StartChannel, miles::StopChannel, miles::ServiceSound,
                            miles::ChannelIsPlaying>
    g_backEnd;

}  // namespace

int LoadMilesLibrary() {
    // Cleared first, so a failed load leaves the back end off.
    g_miles.loaded = false;
    // Only the file name counts: no file is ever opened for the library.
    g_miles.library = platform::LoadSoundModule(GetIniString("MilesDLL", "Mss32.DLL"));
    if (!g_miles.library) return 0;
    // A missing entry, or a start-up that answers 0, drops the library and its entries, so the
    // caller can try the next back end.
    if (!FindEntries() || g_miles.ail.quickStartup(1, 1, 44100, 16, 2) == 0) {
        FreeLibrary();
        return 0;
    }
    g_miles.loaded = true;
    return 1;
}

int StartChannel(const SoundChannelStart& s) {
    // Only channels 0..7, and only after a load.
    if (s.channel < 0 || s.channel >= kChannels || !g_miles.loaded) return 0;
    // A busy channel's sound is ended first and reported as stopped (type 1).
    if (g_miles.channels[s.channel].handle) EndChannel(s.channel, kEndStopped);
    uint8_t* glob = GetGlobAddr(s.globType, s.globNumber);
    if (!glob) DRISKERROR("Glob(%d,%d) missing from heap", s.globType, s.globNumber);
    const uint8_t* xdat = FindBlockHook(kXDAT, glob);
    // A glob without an XDAT block starts nothing and answers 0.
    if (!xdat) return 0;
    const platform::MilesHandle handle =
        g_miles.ail.quickLoadMem(xdat + kBlockHeaderSize, BlockSize(xdat) - kBlockHeaderSize);
    if (!handle) return 0;
    // The channel is filled only once a handle exists. A failed play still leaves the handle in
    // place, and the next service ends it as finished.
    Channel& c = g_miles.channels[s.channel];
    c.handle = handle;
    c.savedPosition = 0;
    c.loop = (s.flags & kSoundOutLoop) ? kLoopFlag : 0;
    c.dataStart = s.dataStart;
    c.globType = s.globType;
    c.globNumber = s.globNumber;
    return g_miles.ail.quickPlay(handle, Loops(c)) != 0 ? 1 : 0;
}

int StopChannel(int channel) {
    // Out-of-range or free channels are ignored; the answer is 1 either way.
    if (channel >= 0 && channel < kChannels && g_miles.channels[channel].handle)
        EndChannel(channel, kEndStopped);
    return 1;
}

bool ChannelIsPlaying(int channel) {
    // Before a load the entries are unset, so the answer is false without asking the library.
    if (channel < 0 || channel >= kChannels || !g_miles.loaded) return false;
    const platform::MilesHandle handle = g_miles.channels[channel].handle;
    return handle && g_miles.ail.quickStatus(handle) == platform::kMilesStatusPlaying;
}

void ServiceSound() {
    if (!g_miles.loaded) return;
    sound_out::ServiceLibrary(g_miles.run, CheckHandles);
}

int PauseSound(int pause) {
    // Not tied to the load: the halt and resume passes touch only channels that hold a handle.
    return sound_out::PauseLibrary(g_miles.run, pause, HaltAllHandles, ResumeAllHandles);
}

void ShutdownSoundSystem() {
    if (!g_miles.loaded) return;
    // Unlike ResetMiles, each playing channel's end is reported as stopped before the library
    // shuts down.
    for (int c = 0; c < kChannels; ++c)
        if (g_miles.channels[c].handle) EndChannel(c, kEndStopped);
    g_miles.ail.quickShutdown();
    FreeLibrary();
    g_miles.loaded = false;
}

void ResetMiles() {
    if (g_miles.loaded) {
        for (Channel& c : g_miles.channels)
            if (c.handle) FreeChannel(c);
        g_miles.ail.quickShutdown();
    }
    g_miles = State{};
}

void* GetMilesDigitalDriver() {
    if (!g_miles.loaded) return nullptr;
    void* digital = nullptr;
    void* midi = nullptr;
    void* dls = nullptr;
    // The library fills all three handles, but only the digital one is answered.
    g_miles.ail.quickHandles(&digital, &midi, &dls);
    return digital;
}

SoundBackEnd& BackEnd() {
    return g_backEnd;
}

}  // namespace miles
