#include "sound/sound_commands.h"

#include <climits>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "sound/speech_music.h"
#include "store/globs.h"

namespace {

// The program that runs (or ran last): its sound, its next word and the end
// of its record, and the channel whose variables it works on (-1 before any
// program ran).
struct SoundInterpreter {
    int sound = 0;
    const uint8_t* pc = nullptr;
    const uint8_t* end = nullptr;
    int channel = -1;
};

SoundInterpreter g_run;

// A command list as it lies in memory now: its base and the end of its
// block, as an offset from the base. No base: the list cannot be reached.
struct CommandList {
    const uint8_t* base;
    uint32_t end;
};

// Fetches the channel's command base (loading the sound glob if it is not
// resident). A list whose block no longer lies inside the glob's memory is
// not reached.
CommandList FetchCommandList(int channel) {
    const PlaySoundRecord& record = GetPlaySoundRecord(channel);
    switch (record.commandBase) {
        case SoundCommandBase::kSoundGlob: {
            const int sound = record.sound;
            const uint32_t end = static_cast<uint32_t>(record.commandEnd);
            const uint8_t* glob = GetGlobAddr(kGlobSound, sound);
            if (glob == nullptr || GetGlobHeapSize(kGlobSound, sound) < static_cast<int64_t>(end)) break;
            return {glob, end};
        }
        case SoundCommandBase::kSpoolCommandBuffer:
            return {SpoolCommandBuffer(channel), static_cast<uint32_t>(record.commandEnd)};
    }
    return {nullptr, 0};
}

// Samples played on the channel, moved on by variable 84; never negative.
int64_t PlayPosition(int channel, const PlaySoundRecord& record) {
    const int64_t ms = ReadTimer(channel + kSoundTimerBase);
    const int64_t position = ms * record.rate / 1000 + GetGlobalVar(kVarSound84);
    return position < 0 ? 0 : position;
}

// Reads the next program word; false at the record's end.
bool FetchWord(uint16_t& word) {
    if (g_run.end - g_run.pc < 2) return false;
    word = ReadLE16(g_run.pc);
    g_run.pc += 2;
    return true;
}

// The next operand: the word itself, or with the variable flag the running
// variable that it names (26 reads 0, above 26 is fatal). False at the
// record's end.
bool FetchSoundOperand(bool variable, int32_t& value) {
    uint16_t word;
    if (!FetchWord(word)) return false;
    value = variable ? GetSoundVar(-1, word) : word;
    return true;
}

// The arithmetic of the programs: 32-bit, wrapping; a divisor of 0 counts
// as 1, and the one quotient that does not fit (INT_MIN / -1) wraps to
// INT_MIN.
int32_t Compute(int code, int32_t v, int32_t x) {
    const uint32_t a = static_cast<uint32_t>(v);
    const uint32_t b = static_cast<uint32_t>(x);
    switch (code) {
        case kSoundCmdAdd:
        case kSoundCmdInc:
            return static_cast<int32_t>(a + b);
        case kSoundCmdSub:
        case kSoundCmdDec:
            return static_cast<int32_t>(a - b);
        case kSoundCmdMul:
            return static_cast<int32_t>(a * b);
        default:  // kSoundCmdDiv
            if (x == 0) x = 1;
            if (v == INT_MIN && x == -1) return INT_MIN;
            return v / x;
    }
}

}  // namespace

uint32_t SoundRecordLength(const uint8_t* base, int64_t pos, uint32_t end) {
    if (pos < 0 || pos + kSoundRecordHead > end) return 0;
    const uint32_t length = ReadLE16(base + pos);
    if (length < kSoundRecordHead || pos + length > end) return 0;
    return length;
}

void RunSoundCommandLists() {
    for (int c = 0; c < kSoundChannels; ++c) {
        PlaySoundRecord& record = MutablePlaySoundRecord(c);
        if (record.sound == 0 || record.commandPosition == -1) continue;
        const int sound = record.sound;
        const int64_t position = PlayPosition(c, record);
        for (;;) {
            // The base is fetched for every record: a fetch may load the
            // glob, and that moves other globs, or this one on a reload.
            const CommandList list = FetchCommandList(c);
            // A load can let the back end end the channel's sound.
            if (record.sound != sound) break;
            const int32_t at = record.commandPosition;
            const uint32_t length = list.base != nullptr ? SoundRecordLength(list.base, at, list.end) : 0;
            if (length == 0) {
                record.commandPosition = -1;
                break;
            }
            const uint8_t* head = list.base + at;
            if (position <= static_cast<int32_t>(ReadLE32(head + 2))) break;
            RunSoundCommands(sound, head + kSoundRecordHead, head + length, c);
            record.commandPosition = at + static_cast<int32_t>(length);
        }
    }
}

void RunSoundCommands(int sound, const uint8_t* program, const uint8_t* end, int channel) {
    g_run = {sound, program, end, channel};
    // A program that runs out of words before its zero lead word, or in the
    // middle of a command, ends there.
    for (;;) {
        uint16_t lead, word;
        if (!FetchWord(lead) || lead == 0 || !FetchWord(word)) return;
        const int code = (word >> 4) & 0xFC;
        const bool variable = (word & kSoundCmdVariableOperand) != 0;
        uint16_t v;
        int32_t x;
        switch (code) {
            case kSoundCmdNop:
                break;
            case kSoundCmdSetTalk:
                if (!FetchSoundOperand(false, x)) return;
                SetSoundVar(-1, kSoundTalkVariable, x);
                break;
            case kSoundCmdSet:
                if (!FetchWord(v) || !FetchSoundOperand(variable, x)) return;
                SetSoundVar(-1, v, x);
                break;
            case kSoundCmdAdd:
            case kSoundCmdSub:
            case kSoundCmdMul:
            case kSoundCmdDiv:
                if (!FetchWord(v) || !FetchSoundOperand(variable, x)) return;
                SetSoundVar(-1, v, Compute(code, GetSoundVar(-1, v), x));
                break;
            case kSoundCmdInc:
            case kSoundCmdDec:
                if (!FetchWord(v)) return;
                SetSoundVar(-1, v, Compute(code, GetSoundVar(-1, v), 1));
                break;
            default:
                DRISKERROR("Illegal sound %d opcode %d", g_run.sound, code);
        }
    }
}

int32_t GetSoundVar(int sound, int variable) {
    if (variable == kSoundHasListVariable) return sound == -1 ? 0 : SoundHasCommandList(sound);
    if (variable < 0 || variable >= kSoundVariables)
        DRISKERROR("Illegal sound %d variable %d", sound, variable);
    if (sound == -1) return g_run.channel >= 0 ? GetPlaySoundRecord(g_run.channel).variables[variable] : 0;
    const int channel = FindSoundChannel(sound);
    return channel >= 0 ? GetPlaySoundRecord(channel).variables[variable] : 0;
}

void SetSoundVar(int sound, int variable, int32_t value) {
    if (variable < 0 || variable >= kSoundVariables)
        DRISKERROR("Illegal sound %d variable %d", sound, variable);
    const int channel = sound == -1 ? g_run.channel : FindSoundChannel(sound);
    if (channel >= 0) MutablePlaySoundRecord(channel).variables[variable] = value;
}

void ResetSoundCommands() {
    g_run = SoundInterpreter{};
}
