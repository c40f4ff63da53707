/*
 * Mixes the active channels into fixed-size 8-bit wave buffers and keeps a queue of them written
 * to the output device. Buffers move between two lists: available holds idle ones, active holds
 * those written and not yet recycled. FlushDoneWaveOutSamples moves finished buffers back and
 * reports channel ends from the channel copy each buffer kept, then FillSamples takes buffers,
 * mixes and writes them until the active count reaches the wanted figure. InitMyMixer sets the
 * sizes and device and must run first; the servicing calls return early while there is no device.
 */
#include "devices/sound_out/own_mixer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "devices/main_window.h"
#include "devices/system_helpers.h"
#include "platform/clock.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "system/dialogs.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "system/tracked_memory.h"

namespace mixer {
namespace {

// The single mixer state; ResetMixer destroys and rebuilds it in place.
MixerState g_mixer;

constexpr char kSourceName[] = "own_mixer.cpp";
constexpr char kKeyLastSoundErrorString[] = "LastSoundErrorString";
constexpr char kKeyWaveOutFailCounter[] = "WaveOutFailCounter";
constexpr char kKeyCreateSamples[] = "CreateSamples";
constexpr int kDialogNoMemory = 111;
constexpr int kDialogCannotPrepare = 116;
constexpr int kDialogCannotUnprepare = 117;
constexpr int kDialogWriteRefused = 118;

// Deliveries of the sound layer's callbacks wait while a glob is being
// allocated: the callback script may allocate in turn.
void DeliverCallbacksUnlessAllocating() {
    if (!IsGlobAllocationInProgress()) DeliverSoundCallbacks();
}

void DestroySample(MixerSample* sample) {
    MixerState& m = g_mixer;
    // Unprepared only if preparing succeeded and a device is open; a failure is reported after the
    // memory is freed.
    const int r = sample->prepared && m.device ? m.device->Unprepare(&sample->wh) : platform::kWaveOutOk;
    delete[] sample->data;
    delete sample;
    if (r != platform::kWaveOutOk) SoundCardFailure(r, kDialogCannotUnprepare);
}

// Frees every buffer of a list without asking the device.
void FreeList(SampleList* list) {
    // Used by ResetMixer, which resets and drops the device, so no Unprepare is attempted here.
    while (MixerSample* s = list->head) {
        list->head = s->next;
        delete[] s->data;
        delete s;
    }
    list->count = 0;
}

void Ramp(uint8_t* data, int count) {
    // Scales each byte's distance from the 128 midpoint by i / count, a linear fade-in from
    // silence: with count 4, a byte of 200 at i = 2 becomes 72 * 2 / 4 + 128 = 164, and at i = 0
    // any byte becomes 128.
    for (int i = 0; i < count; ++i) data[i] = static_cast<uint8_t>((data[i] - 128) * i / count + 128);
}

}  // namespace

MixerState& State() {
    return g_mixer;
}

bool MixerAssert(const char* text, const char* file, int line) {
    DebugPrintf("%s in %s line %d\n", text, file, line);
    return false;
}

void SoundCardFailure(int result, int dialog) {
    WriteProfileString(nullptr, kMachineSection, kKeyLastSoundErrorString,
                       platform::WaveOutErrorText(result).c_str());
    ShowErrorDialog(dialog, nullptr);
    ExitGame(0);
}

// ---- Kernels ----

void BuildVolumeTables(uint8_t tables[8][256]) {
    // Table k scales a sample around 128 by k / 8, k from 0 to 7; e.g. table 4 maps 200 to 164.
    // Full volume (255) has no table and goes through MixAddPlain.
    for (int k = 0; k < 8; ++k)
        for (int s = 0; s < 256; ++s) tables[k][s] = static_cast<uint8_t>((s - 128) * k / 8 + 128);
}

void MixAddPlain(uint8_t* out, const uint8_t* in, int n) {
    // Adds in's offset from 128 onto out in int arithmetic and clips to 0..255: 200 + 200 - 128 =
    // 272 is clipped to 255, with no byte wrap.
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(std::clamp(out[i] + in[i] - 128, 0, 255));
}

void MixAddScaled(uint8_t* out, const uint8_t* in, const uint8_t* table, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(out[i] + table[in[i]] - 128, 0, 255));
}

// ---- Start and end ----

void SetMixerOptions(const MixerOptions& options) {
    g_mixer.options = options;
}

int InitMyMixer(std::unique_ptr<platform::WaveOutDevice> device) {
    MixerState& m = g_mixer;
    m.sampleRate = platform::kWaveOutRate;
    // Buffers of 2048 bytes, 32 of them, and 3 spool chunks per ring; the wanted queue length
    // starts at 32 / 4 = 8.
    m.sampleSize = 2048;
    m.maxSamples = 32;
    m.spoolChunkCount = 3;
    m.wanted = m.maxSamples / 4;
    return InitMixerOutput(std::move(device));
}

int InitMixerOutput(std::unique_ptr<platform::WaveOutDevice> device) {
    MixerState& m = g_mixer;
    m.device = std::move(device);
    // No device still counts as success: the mixer stays silent and the servicing calls return at
    // their device checks.
    if (!m.device) return 1;
    // One buffer long: it holds one channel's fetched data before that data is added into the
    // buffer being mixed.
    m.workBuffer = static_cast<uint8_t*>(PM_malloc(m.sampleSize, "InitMyMixer"));
    if (!m.workBuffer) {
        ShowErrorDialog(kDialogNoMemory, nullptr);
        return 0;
    }
    m.createOnDemand = GetIniInt(kKeyCreateSamples, 0);
    // With CreateSamples at 0, the default, all maxSamples buffers are made and prepared now; a
    // failure returns 0 and leaves the ones made so far in the available list.
    if (m.createOnDemand == 0) {
        for (int i = 0; i < m.maxSamples; ++i) {
            MixerSample* s = CreateSample();
            if (!s) return 0;
            AppendSample(&m.available, s);
        }
    }
    BuildVolumeTables(m.volumeTables);
    for (int c = 0; c < MAX_CHANNELS; ++c) m.channels[c] = {};
    for (int c = 0; c < MAX_CHANNELS; ++c) StartChannel(c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return 1;
}

void ShutdownSoundSystem() {
    MixerState& m = g_mixer;
    if (!m.device) return;
    m.device->Reset();
    for (SampleList* list : {&m.available, &m.active}) {
        while (MixerSample* s = list->head) {
            RemoveSample(list, s);
            DestroySample(s);
        }
    }
    m.device->Close();
    m.device.reset();
    if (m.workBuffer) PM_free(m.workBuffer);
    m.workBuffer = nullptr;
    WriteProfileInt(nullptr, kMachineSection, kKeyWaveOutFailCounter, m.waveOutFailCounter);
}

void ResetMixer() {
    MixerState& m = g_mixer;
    if (m.device) m.device->Reset();
    m.device.reset();
    FreeList(&m.available);
    FreeList(&m.active);
    if (m.workBuffer) PM_free(m.workBuffer);
    // The in-place rebuild returns every field to its default value, so InitMyMixer must run again
    // before the mixer is used.
    m.~MixerState();
    new (&m) MixerState();
}

// ---- Wave buffers ----

MixerSample* CreateSample() {
    MixerState& m = g_mixer;
    auto* s = new (std::nothrow) MixerSample{};
    if (!s) return nullptr;
    s->data = new (std::nothrow) uint8_t[m.sampleSize];
    if (!s->data) {
        delete s;
        return nullptr;
    }
    std::memset(s->data, platform::kWaveOutSilence, m.sampleSize);
    s->wh.data = s->data;
    s->wh.bufferLength = static_cast<uint32_t>(m.sampleSize);
    s->wh.user = reinterpret_cast<uintptr_t>(s);
    const int r = m.device ? m.device->Prepare(&s->wh) : platform::kWaveOutError;
    if (r != platform::kWaveOutOk) {
        delete[] s->data;
        delete s;
        // The buffer is freed before the failure dialog is shown.
        SoundCardFailure(r, kDialogCannotPrepare);
        return nullptr;
    }
    s->prepared = 1;
    // Only when setPreparedBit is set is the prepared flag written into the header by hand as
    // well.
    if (m.options.setPreparedBit) s->wh.flags.fetch_or(platform::kWaveHeaderPrepared);
    return s;
}

void AppendSample(SampleList* list, MixerSample* sample) {
    if (!list) {
        MixerAssert("NULL!=listPtr", kSourceName, __LINE__);
        return;
    }
    if (!sample) {
        MixerAssert("NULL!=sampleNode", kSourceName, __LINE__);
        return;
    }
    // When buffers are created on demand, one returned to the available list is destroyed instead,
    // so that list stays empty in this mode.
    if (g_mixer.createOnDemand && list == &g_mixer.available) {
        DestroySample(sample);
        return;
    }
    sample->next = nullptr;
    // Appends at the tail, so each list is first in, first out; the walk costs one step per buffer
    // already in the list.
    MixerSample** at = &list->head;
    while (*at) at = &(*at)->next;
    *at = sample;
    ++list->count;
}

int RemoveSample(SampleList* list, MixerSample* sample) {
    if (!list) return MixerAssert("NULL!=listPtr", kSourceName, __LINE__);
    if (!sample) return MixerAssert("NULL!=theNode", kSourceName, __LINE__);
    // The pointer-to-pointer walk removes the head with no special case; a buffer not in the list
    // leaves it unchanged and gives 0.
    for (MixerSample** at = &list->head; *at; at = &(*at)->next) {
        if (*at != sample) continue;
        *at = sample->next;
        sample->next = nullptr;
        --list->count;
        return 1;
    }
    return 0;
}

int MixWaveBuffer(MixerSample* sample, uint8_t* workBuffer, int write) {
    MixerState& m = g_mixer;
    if (!sample) return MixerAssert("NULL!=destSample", kSourceName, __LINE__);
    if (!workBuffer) return MixerAssert("NULL!=workBuffer", kSourceName, __LINE__);
    int active[MAX_CHANNELS];
    int count = 0;
    for (int c = 0; c < MAX_CHANNELS; ++c)
        if (m.channels[c].flags & kChannelActive) active[count++] = c;
    // With no active channel nothing is mixed and 0 is returned, which makes FillSamples hand the
    // buffer back and stop.
    if (count == 0) return 0;
    const int n = m.sampleSize;
    uint8_t* data = sample->data;
    // Streamed channels short of data read it now, before they are fetched.
    for (int i = 0; i < count; ++i) {
        if (m.channels[active[i]].flags & kChannelStreamed) {
            // Called once for all streamed channels, with no time to spare, so a channel about to
            // run out reads up to its chunk end before its data is fetched.
            SpoolSoundAhead(0);
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        MixerChannel& ch = m.channels[active[i]];
        const int volume = ch.volume;
        if (i == 0) {
            // The first channel lays the buffer down: at full volume a
            // straight copy.
            if (volume == 255) {
                FetchChannelData(data, &ch, n);
                continue;
            }
            // Below full volume the buffer starts as silence and the first channel is added like
            // the rest; at volume 0 it stays silent, yet that channel is still advanced below, as
            // a later channel at volume 0 is.
            std::memset(data, platform::kWaveOutSilence, n);
            if (volume == 0) continue;
        } else if (volume == 0) {
            continue;
        }
        FetchChannelData(workBuffer, &ch, n);
        if (volume == 255)
            MixAddPlain(data, workBuffer, n);
        else
            MixAddScaled(data, workBuffer, m.volumeTables[volume / 32], n);
    }
    // Copied before the channels advance, so the buffer records the positions it starts from; ends
    // are reported from this copy and FillSpoolBuffers reads the heard position from it.
    std::copy(std::begin(m.channels), std::end(m.channels), sample->channels);
    for (int i = 0; i < count; ++i) AdvanceChannel(&m.channels[active[i]], n);
    sample->mixerCodeFlow = m.mixerCodeFlow;
    sample->virtualSamplePos = m.virtualSamplePos;
    sample->wh.data = data;
    sample->wh.bufferLength = static_cast<uint32_t>(n);
    sample->wh.user = reinterpret_cast<uintptr_t>(sample);
    sample->wh.loops = 0;
    // Only the first buffer mixed after rampPending is set is faded in, over at most one buffer's
    // length.
    if (m.rampPending) {
        Ramp(data, std::min(m.options.rampUpSampleCount, n));
        m.rampPending = false;
    }
    // RemixFrom passes 0: the contents of a buffer already queued are replaced without a new
    // write.
    if (write) {
        const int r = m.device->Write(&sample->wh);
        if (r != platform::kWaveOutOk) {
            ++m.waveOutFailCounter;
            // Each refusal adds one and each accepted write takes off two, floored at 0: fail,
            // fail, accept gives 0. Only a run of refusals not offset by successes reaches the
            // limit.
            if (++m.consecutiveFailures >= kMaxConsecutiveWriteFailures)
                SoundCardFailure(r, kDialogWriteRefused);
        } else {
            m.consecutiveFailures = std::max(m.consecutiveFailures - 2, 0);
        }
    }
    // The virtual position advances even when the write was refused.
    m.virtualSamplePos += n;
    return 1;
}

int FlushDoneWaveOutSamples() {
    MixerState& m = g_mixer;
    // Like callback delivery, flushing waits while a glob is being allocated.
    if (IsGlobAllocationInProgress()) return 0;
    int any = 0;
    bool moved = true;
    // The scan restarts from the head after each move and stops after a pass that moves nothing.
    while (moved) {
        moved = false;
        for (MixerSample* s = m.active.head; s; s = s->next) {
            if (!s->wh.IsDone()) continue;
            // Off the queue before its ends are reported: the sound layer's
            // end handling may start or stop a channel, which changes the
            // queue. A snapshot whose end was reported already is skipped.
            RemoveSample(&m.active, s);
            for (MixerChannel& snapshot : s->channels) {
                constexpr uint32_t kEndHere = kChannelActive | kChannelEndInBuffer;
                if ((snapshot.flags & (kEndHere | kChannelEndReported)) == kEndHere)
                    ChannelFinished(&snapshot, kEndPlayed, "FlushDoneWaveOutSamples");
            }
            // The done bit is cleared and the channel copies emptied, so a recycled buffer is
            // neither taken as finished again nor reports old ends.
            s->wh.flags.fetch_and(~platform::kWaveHeaderDone, std::memory_order_relaxed);
            std::fill(std::begin(s->channels), std::end(s->channels), MixerChannel{});
            AppendSample(&m.available, s);
            any = 1;
            moved = true;
            break;
        }
    }
    return any;
}

void FillSamples(int limit) {
    MixerState& m = g_mixer;
    for (;;) {
        MixerSample* s;
        if (m.createOnDemand) {
            if (m.active.count >= limit) return;
            s = CreateSample();
            if (!s) return;
        } else {
            if (m.active.count >= limit || !m.available.head) return;
            s = m.available.head;
            RemoveSample(&m.available, s);
        }
        // Queued before it is mixed, so that a refused write that ends the
        // game leaves it in a list.
        AppendSample(&m.active, s);
        // A buffer that mixed nothing goes back to the available list, and filling stops until the
        // next call.
        if (!MixWaveBuffer(s, m.workBuffer, 1)) {
            RemoveSample(&m.active, s);
            AppendSample(&m.available, s);
            return;
        }
    }
}

MixerSample* FirstUnfinishedSample() {
    for (MixerSample* s = g_mixer.active.head; s; s = s->next)
        if (!s->wh.IsDone()) return s;
    return nullptr;
}

// Re-mixes sample and every buffer after it in the queue without writing, taking the device lock
// afresh for each buffer; the channels then continue from where the last re-mix left them.
void RemixFrom(MixerSample* sample) {
    MixerState& m = g_mixer;
    for (MixerSample* s = sample; s; s = s->next) {
        platform::WaveOutLock lock(m.device.get());
        MixWaveBuffer(s, m.workBuffer, 0);
    }
}

void ServiceSound() {
    MixerState& m = g_mixer;
    // Nothing is serviced while paused or while fetchGuard is set.
    if (!m.device || m.paused || m.fetchGuard) return;
    DeliverCallbacksUnlessAllocating();
    FlushDoneWaveOutSamples();
    FillSamples(m.wanted);
}

void ResetActiveSamples() {
    MixerState& m = g_mixer;
    if (!m.device) return;
    // A quarter of maxSamples, but at most one short of all: 32 gives 8.
    m.wanted = std::min(m.maxSamples / 4, m.maxSamples - 1);
}

void MaxActiveSamples() {
    MixerState& m = g_mixer;
    if (!m.device) return;
    // One buffer short of all: 31 of 32.
    m.wanted = m.maxSamples - 1;
    if (m.paused || m.fetchGuard) return;
    DeliverCallbacksUnlessAllocating();
    FlushDoneWaveOutSamples();
    FillSamples(m.wanted);
}

void PrefillWaveOut() {
    MixerState& m = g_mixer;
    if (!m.device || m.fetchGuard) return;
    int n = m.maxSamples;
    for (const MixerChannel& c : m.channels) {
        if ((c.flags & (kChannelActive | kChannelStreamed)) != (kChannelActive | kChannelStreamed)) continue;
        // Each streamed channel caps the prefill at the whole buffers its ring holds past the play
        // position, after kPrefillReserve is taken off, rounded down; a channel holding less than
        // that gives n <= 0 and nothing is prefilled.
        n = std::min(n, (c.sd.nextFileReadPos - c.nextReadPosition - kPrefillReserve) / m.sampleSize);
    }
    if (n <= 0) return;
    const int remembered = m.wanted;
    m.wanted = std::min(n, m.maxSamples - 1);
    if (!m.paused) {
        DeliverCallbacksUnlessAllocating();
        FlushDoneWaveOutSamples();
        FillSamples(m.wanted);
    }
    // The earlier wanted length comes back, capped at maxSamples - 1.
    m.wanted = std::min(remembered, m.maxSamples - 1);
}

int PauseSound(int pause) {
    MixerState& m = g_mixer;
    if (!m.device) return 1;
    if (pause != 0) {
        // Nested pauses are counted; only the first one pauses the device.
        ++m.pauseCount;
        if (!m.paused) {
            m.device->Pause();
            m.paused = true;
        }
        return 1;
    }
    if (m.pauseCount > 0) --m.pauseCount;
    if (m.paused) {
        // The first resume restarts the output, whatever the count.
        m.pauseCount = 0;
        m.device->Restart();
        int32_t position = 0;
        // Queued buffers are renumbered from 0 in queue order: three of them get 0, 2048 and 4096,
        // the mixer's next position becomes 6144, and its start time becomes now.
        for (MixerSample* s = m.active.head; s; s = s->next) {
            s->virtualSamplePos = position;
            position += m.sampleSize;
        }
        m.virtualSamplePos = position;
        m.virtualStartTime = platform::ClockMs();
        m.paused = false;
    }
    return 1;
}

}  // namespace mixer
