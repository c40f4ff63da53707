// Sound command programs: the command lists ("SBNG") that playing sounds
// carry. Each record of a list fires once the sound's play position has
// passed its trigger and runs a short program of 16-bit command words on the
// 26 variables of the sound's channel; scripts read and write the same
// variables through the sound opcodes.
//
// List format (little-endian): records of a u16 length (the 6 head bytes
// included; 0 ends the list), an i32 trigger in samples and the program.
// A program is a run of commands, each a non-zero lead word, a command word
// (code (w >> 4) & 0xFC, bit 5 set: the last operand names a variable) and
// its operand words; a zero lead word ends it.
#pragma once

#include <cstdint>

// Command codes of the programs.
inline constexpr int kSoundCmdNop = 0x00;
inline constexpr int kSoundCmdSetTalk = 0x10;  // variable 19 = x
inline constexpr int kSoundCmdSet = 0x20;
inline constexpr int kSoundCmdAdd = 0x30;
inline constexpr int kSoundCmdSub = 0x38;
inline constexpr int kSoundCmdMul = 0x40;
inline constexpr int kSoundCmdDiv = 0x50;
inline constexpr int kSoundCmdInc = 0x60;
inline constexpr int kSoundCmdDec = 0x68;
// Bit of the command word: the last operand names a variable.
inline constexpr uint16_t kSoundCmdVariableOperand = 0x20;

// The variable that command 0x10 sets and that the talking actor follows.
inline constexpr int kSoundTalkVariable = 19;
// The read-only pseudo-variable: the sound's has-command-list flag.
inline constexpr int kSoundHasListVariable = 26;
// The bytes ahead of a record's program: length and trigger.
inline constexpr uint32_t kSoundRecordHead = 6;

// Runs the due records of every playing sound's command list; once per
// frame, from UpdateSounds. A record is due once the play position (plus
// variable 84) is beyond its trigger.
void RunSoundCommandLists();

// Runs one record's program, from program up to end (the record's end), on
// the variables of channel's record as the sound's.
void RunSoundCommands(int sound, const uint8_t* program, const uint8_t* end, int channel);

// Variable 0..25 of the first channel holding the sound, 0 when none holds
// it; sound -1 names the variables of the program that ran last. Variable 26
// is the sound's has-command-list flag (always 0 for -1). Any other variable
// is fatal "Illegal sound %d variable %d".
int32_t GetSoundVar(int sound, int variable);
// Writes variable 0..25 (26 is fatal too); nothing when no channel holds the
// sound.
void SetSoundVar(int sound, int variable, int32_t value);

// Bytes of the whole record at position pos of the list at base, whose
// block ends at end; 0 when the list ends there: a zero length, a record
// shorter than its head, or one running past end.
uint32_t SoundRecordLength(const uint8_t* base, int64_t pos, uint32_t end);

// Forgets the running program (module reset).
void ResetSoundCommands();
