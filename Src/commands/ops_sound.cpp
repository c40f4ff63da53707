#include "commands/ops_sound.h"

#include "core/error_report.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/text_operand.h"
#include "script/variables.h"
#include "sound/sound_append.h"
#include "sound/sound_commands.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "system/file_handles.h"

namespace {

constexpr int kFullVolume = 255;

// The start request that OpSoundCommand puts together field by field. It
// lives on between opcodes: issuing it clears only its flags, so a second
// issue starts the same sound again.
struct SoundRequest {
    int32_t sound;
    int32_t offset;
    int32_t channel;
    int32_t flags;
};

struct SoundOpsState {
    SoundRequest request;
    // The sound that opcode 69 appends to.
    int32_t appendTarget;
};
SoundOpsState g_soundOps;

// Stack: sound, file name. Loads the sound glob from a loose file; variable
// 119 tells whether it was read.
void LoadSoundFromFile() {
    char name[kMaxPathLength];
    PopTextOperand(name, kMaxPathLength - 1);
    const int32_t sound = PopValue();
    g_soundOps.request.sound = sound;
    if (sound == 0) return;
    if (IsSoundRunning(sound) != 0) DRISKERROR("Unable to load sound %d (was in use).", sound);
    // Scripts read the outcome in the failure flag; a file that cannot be
    // opened leaves the flag alone.
    const LooseGlobRead read = LoadGlobFromFile(name, kGlobSound, sound);
    if (read != LooseGlobRead::kNotOpened) SetFailureFlagVariable(read == LooseGlobRead::kFailed ? 1 : 0);
}

}  // namespace

// Sub-opcode byte: builds and issues a start request, changes a playing
// sound's volume, writes a sound variable or loads a sound from a file.
// Unknown sub-opcodes do nothing.
void OpSoundCommand() {
    SoundRequest& request = g_soundOps.request;
    switch (FetchScriptByte()) {
        case 232:
            request.sound = PopValue();
            request.offset = 0;
            request.channel = GetGlobalVar(kVarSoundDefault);
            break;
        case 231:
            request.offset = PopValue();
            break;
        case 230:
            request.channel = PopValue();
            break;
        case 245:
            request.flags |= kSoundLoop;
            break;
        case 164:
            request.flags |= kSoundAllowDuplicate;
            break;
        case 9:
            request.flags |= kSoundActor;
            break;
        case 56:
            request.flags |= kSoundStartNow;
            break;
        case 224:
            PopValue();
            break;
        case 255:
            StartSound(request.sound, request.offset, request.channel, kFullVolume, request.flags);
            request.flags = 0;
            break;
        case 25: {
            const int32_t volume = PopValue();
            request.sound = PopValue();
            StartSound(request.sound, 0, 0, volume, kSoundSetVolume);
            break;
        }
        case 23: {
            const int32_t value = PopValue();
            const int32_t variable = PopValue();
            request.sound = PopValue();
            SetSoundVar(request.sound, variable, value);
            break;
        }
        case 49:
            LoadSoundFromFile();
            break;
        default:
            break;
    }
}

// Stack: sound (or 10000 + channel, or -1).
void OpStopSound() {
    StopSound(PopValue());
}

// Stack: sound → the sound while it is queued or playing, else 0. Sound 0
// answers 0 without asking.
void OpIsSoundRunning() {
    const int32_t sound = PopValue();
    PushValue(sound == 0 ? 0 : IsSoundRunning(sound));
}

// Stack: sound → samples played.
void OpGetSoundPosition() {
    PushValue(GetSoundPosition(PopValue()));
}

// Stack: sound, variable → value.
void OpGetSoundVar() {
    const int32_t variable = PopValue();
    const int32_t sound = PopValue();
    PushValue(GetSoundVar(sound, variable));
}

// Sub-opcode byte: 232 names the target, 27 appends a source to it, 217
// starts the target's data over. Unknown sub-opcodes do nothing.
void OpSoundData() {
    switch (FetchScriptByte()) {
        case 232:
            g_soundOps.appendTarget = PopValue();
            break;
        case 27:
            AppendSoundData(g_soundOps.appendTarget, PopValue());
            break;
        case 217:
            AppendSoundData(g_soundOps.appendTarget, -1);
            break;
        default:
            break;
    }
}

void ResetSoundOpcodes() {
    g_soundOps = SoundOpsState{};
}

void RegisterSoundOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_SOUND_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
