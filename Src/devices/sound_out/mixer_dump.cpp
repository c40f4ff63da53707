// The mixer's state dump: constants, channels, queued buffers and the event
// log as text, for a player to send in when sound goes wrong. The error
// dialogs write it when Shift is held as they close.
#include <cstdio>
#include <string>

#include "core/error_report.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/clock.h"
#include "platform/win_path.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "system/settings.h"

namespace mixer {
namespace {

// Narrows a pointer to unsigned long for the 0x%08lx fields; where unsigned long is 32 bits, any
// higher bits of the address are dropped from the report.
unsigned long Address(const void* p) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

// Writes one event as a fixed-width row under the column heading that DumpMixerState prints: time,
// event number, type, callback id, callback type, channel, sound and flags in hex. Each known type
// prints as a word padded to eight characters, the same width as the numeric fallback, so rows
// with unknown types still line up.
void DumpEvent(FILE* f, const MixerEvent& e) {
    std::fprintf(f, "   %8d", static_cast<int>(e.time));
    std::fprintf(f, "     %5d", e.number);
    switch (e.type) {
        case kEventCallback:
            std::fprintf(f, "   CALLBACK");
            break;
        case kEventNormal:
            std::fprintf(f, "   NORMAL  ");
            break;
        case kEventSpooling:
            std::fprintf(f, "   SPOOLING");
            break;
        default:
            std::fprintf(f, "   %8d", e.type);
            break;
    }
    std::fprintf(f, " %2d", e.callbackId);
    std::fprintf(f, "   %2d", e.callbackType);
    std::fprintf(f, "     %2d", e.channel);
    std::fprintf(f, "     %5d", e.sound);
    std::fprintf(f, " 0x%08x\n", e.flags);
}

}  // namespace

// Prints one channel's fields, each line prefixed with p so that nested calls indent under their
// owner: "\t" for the live channels and "\t\t" for the copies held by a queued buffer. c must not
// be null.
void DumpChannel(FILE* f, const MixerChannel* c, const char* p) {
    std::fprintf(f, "%s--------------------------------------\n", p);
    std::fprintf(f, "%snumber           = %d\n", p, c->number);
    std::fprintf(f, "%svolume           = %d\n", p, c->volume);
    std::fprintf(f, "%sfrequency        = %d\n", p, c->frequency);
    std::fprintf(f, "%sglobType         = %s\n", p, GlobTypeName(c->globType));
    std::fprintf(f, "%sglobNum          = %d\n", p, c->globNum);
    std::fprintf(f, "%scallbackID       = %d\n", p, c->callbackID);
    std::fprintf(f, "%sendSampleAdjustment = %d\n", p, c->endSampleAdjustment);
    std::fprintf(f, "%sleadingSilenceSize = %d\n", p, c->leadingSilenceSize);
    std::fprintf(f, "%snextReadPosition = %d\n", p, c->nextReadPosition);
    std::fprintf(f, "%slastReadPosition = %d\n", p, c->lastReadPosition);
    std::fprintf(f, "%ssampleSize       = %d\n", p, c->sampleSize);
    std::fprintf(f, "%stimeStamp        = %d\n", p, static_cast<int>(c->timeStamp));
    std::fprintf(f, "%sdataOffset       = %d\n", p, c->dataOffset);
    std::fprintf(f, "%sflags            = 0x%08x\n", p, c->flags);
    // The stream block (sd) is written only for channels that carry kChannelStreamed.
    if (c->flags & kChannelStreamed) {
        std::fprintf(f, "%ssd.fileHandle              = %d\n", p, c->sd.fileHandle);
        std::fprintf(f, "%ssd.spoolSampleLen          = %d\n", p, c->sd.spoolSampleLen);
        std::fprintf(f, "%ssd.nextFileReadPos         = %d\n", p, c->sd.nextFileReadPos);
        std::fprintf(f, "%ssd.untilFileReadPos        = %d\n", p, c->sd.untilFileReadPos);
    }
}

// Writes the report in a fixed order: constants and mixer state, live active channels, queued
// buffers with their channel copies, the count of idle buffers, the logged events, then the sound
// layer's and script slots' own dumps. If the file cannot be opened it returns at once and writes
// nothing.
void DumpMixerState() {
    const MixerState& m = State();
    const char* name = GetIniString("MixerDumpFilename", "c:\\zvmixer.dmp");
    FILE* f = std::fopen(platform::HostPath(name ? name : "").c_str(), "w");
    if (!f) return;
    const MixerOptions& o = m.options;
    std::fprintf(f, "Mixer state dump ------------------------------\n");
    std::fprintf(f, "\ttimeGetTime() = %d\n", static_cast<int>(platform::ClockMs()));
    std::fprintf(f, "\tMIXER_SAMPLE_RATE = %d\n", m.sampleRate);
    std::fprintf(f, "\tWAVEOUT_SAMPLE_SIZE = %d\n", m.sampleSize);
    std::fprintf(f, "\tMAX_WAVEOUT_SAMPLES = %d\n", m.maxSamples);
    // Derived, not stored: maxSamples / 4, e.g. 32 / 4 = 8, the same figure InitMyMixer and
    // ResetActiveSamples use for the wanted queue length.
    std::fprintf(f, "\tDEFAULT_ACTIVE_SAMPLES = %d\n", m.maxSamples / 4);
    std::fprintf(f, "\tSPOOL_CHUNK_COUNT = %d\n", m.spoolChunkCount);
    std::fprintf(f, "\tSPOOL_CHUNK_SIZE = %d\n", SPOOL_CHUNK_SIZE);
    // The ring size of each streamed channel, computed as SpoolBufferSize does: with 3 chunks, 3 *
    // SPOOL_CHUNK_SIZE.
    std::fprintf(f, "\tSPOOL_BUFFER_SIZE = %d\n", m.spoolChunkCount * SPOOL_CHUNK_SIZE);
    std::fprintf(f, "\tSPOOL_START_LOAD_POSITION = %d\n", SPOOL_START_LOAD_POSITION);
    std::fprintf(f, "\tSPOOL_CRITICAL_LOAD_POSITION = %d\n", SPOOL_CRITICAL_LOAD_POSITION);
    // The output device's address; 0 means no device is open.
    std::fprintf(f, "\tpxDigitalOutHandle = 0x%08lx\n", Address(m.device.get()));
    std::fprintf(f, "\tpxMixerIsDisabled = %d\n", m.disabled);
    std::fprintf(f, "\tpxVirtualSamplePos = %d\n", m.virtualSamplePos);
    std::fprintf(f, "\tpxVirtualSampleStartTime = %d\n", static_cast<int>(m.virtualStartTime));
    std::fprintf(f, "\tpxNumberOfSamplesAhead = %d\n", o.dmaAheadSampleCount);
    std::fprintf(f, "\tpxDontResetSoundCardOnMix = %d\n", o.noResetOnMix);
    std::fprintf(f, "\tpxPauseAndRestartOnMix = %d\n", o.pauseAndRestartOnMix);
    std::fprintf(f, "\tpxAllwaysResetBeforeFirstMix = %d\n", o.resetBeforeFirstMix);
    std::fprintf(f, "\tpxRampUpSampleCount = %d\n", o.rampUpSampleCount);
    std::fprintf(f, "\tpxLeadingSilenceSize = %d\n", o.leadingSilenceSize);

    std::fprintf(f, "Current channel states ------------------------\n");
    // Only slots with kChannelActive set are listed; idle channels are skipped.
    for (const MixerChannel& c : m.channels)
        if (c.flags & kChannelActive) DumpChannel(f, &c, "\t");

    std::fprintf(f, "Active samples list ---------------------------\n");
    std::fprintf(f, "\tActive samples = %d\n", m.active.count);
    int index = 0;
    // index is the position in the active queue from its head, so Sample 0 is the one appended
    // first.
    for (const MixerSample* s = m.active.head; s; s = s->next, ++index) {
        const platform::WaveHeader& wh = s->wh;
        std::fprintf(f, "\tSample %d\n", index);
        std::fprintf(f, "\t\tmixerCodeFlow 0x%08lx\n", static_cast<unsigned long>(s->mixerCodeFlow));
        std::fprintf(f, "\t\tvirtualSamplePos %d\n", s->virtualSamplePos);
        // 1 means the device has finished with the buffer but FlushDoneWaveOutSamples has not yet
        // moved it back to the available list.
        std::fprintf(f, "\t\tdone state %d\n", wh.IsDone() ? 1 : 0);
        std::fprintf(f, "\t\twh.lpData = 0x%08lx\n", Address(wh.data));
        std::fprintf(f, "\t\twh.dwBufferLength = 0x%08lx\n", static_cast<unsigned long>(wh.bufferLength));
        std::fprintf(f, "\t\twh.dwBytesRecorded = 0x%08lx\n", static_cast<unsigned long>(wh.bytesRecorded));
        std::fprintf(f, "\t\twh.dwUser = 0x%08lx\n", static_cast<unsigned long>(wh.user));
        std::fprintf(f, "\t\twh.dwFlags = 0x%08lx\n", static_cast<unsigned long>(wh.flags.load()));
        std::fprintf(f, "\t\twh.dwLoops = 0x%08lx\n", static_cast<unsigned long>(wh.loops));
        std::fprintf(f, "\t\twh.lpNext = 0x%08lx\n", Address(wh.next));
        std::fprintf(f, "\t\twh.reserved = 0x%08lx\n", static_cast<unsigned long>(wh.reserved));
        // Each queued buffer holds the channel states copied when it was mixed; set beside the
        // live states above, they show how far each channel has moved on since.
        for (const MixerChannel& c : s->channels)
            if (c.flags & kChannelActive) DumpChannel(f, &c, "\t\t");
    }

    std::fprintf(f, "Available samples info ---------------------------\n");
    // Idle buffers are only counted; their contents are not dumped.
    std::fprintf(f, "\tAvailable samples = %d\n", m.available.count);

    std::fprintf(f, "Mixer sound events -------------------------------\n");
    std::fprintf(f, "   TIME         Event   TYPE     CBID CBTYPE CHNL   SND   FLAGS\n");
    // Only log entries in the kEventWritten state are printed, so unused slots are left out.
    for (const MixerEvent& e : m.events)
        if (e.state == kEventWritten) DumpEvent(f, e);

    std::fprintf(f, "Other state info ---------------------------------\n");
    DumpSoundState(f);
    DumpScriptSlots(f);
    std::fprintf(f, "Done! -----------------------------------------\n");
    std::fclose(f);
}

}  // namespace mixer
