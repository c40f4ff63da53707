// Writes sound globs as the sound format defines them: a sampled sound
// ("DIGI", or "TALK" for speech) with its "HSHD" header first, an optional
// command list ("SBNG"), the samples ("SDAT") and an optional wave-format
// record ("WFEX"); or an extended sound ("XSOU") with "XSHD", "XDAT", an
// optional "XSH2" and an optional command list.
//
// Command lists ("SBNG" payloads) are written from their records: a trigger
// and a program, the program from its commands as command word and operand
// words, so that a test states a command as the format does:
//
//   MakeSoundCommandList({{0, MakeSoundProgram({{0x0320, {3, 5}}, {0x0100, {7}}})}})
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

struct DigiSound {
    std::string tag = "DIGI";
    uint8_t priority = 0;
    uint16_t rate = 11025;
    uint8_t bits = 0;      // 0 reads as 8
    uint8_t channels = 0;  // 0 reads as 1
    Bytes samples = Bytes(1000, 128);
    std::optional<Bytes> commandList{};  // "SBNG" payload
    std::optional<Bytes> waveFormat{};   // "WFEX" payload
};

struct ExtendedSound {
    uint32_t frames = 1000;
    uint32_t rate = 11025;
    uint32_t bits = 8;
    uint32_t channels = 1;
    Bytes samples = Bytes(1000, 128);  // "XDAT" payload
    // "XSH2": its flag byte (bit 0: the priority word applies) and priority.
    std::optional<std::pair<uint8_t, uint32_t>> header2{};
    std::optional<Bytes> commandList{};  // "SBNG" payload
};

// A RIFF WAVE image of PCM samples: a "fmt " chunk of 16 bytes, then the
// "data" chunk (padded to an even size). An "XSOU" holding one in "XDAT" is
// what the outside audio library's memory loader plays.
Bytes MakeWaveImage(uint32_t rate, uint16_t channels, uint16_t bits, const Bytes& samples);

// The "HSHD" block: 14 bytes, priority at 2, rate at 6, bits at 12,
// channels at 13, the rest 0.
Bytes MakeSoundHeader(uint8_t priority, uint16_t rate, uint8_t bits, uint8_t channels);
Bytes MakeDigiSound(const DigiSound& sound);
Bytes MakeExtendedSound(const ExtendedSound& sound);

// One command of a sound program: its command word (the code shifted left
// by 4; bit 5 when the last operand names a variable) and its operand words.
struct SoundCommand {
    uint16_t word;
    std::vector<uint16_t> operands;
};
// The command word of a command code (0x00, 0x10, ... 0x68).
constexpr uint16_t SoundCommandWord(int code, bool variableOperand = false) {
    return static_cast<uint16_t>(code << 4 | (variableOperand ? 0x20 : 0));
}
// A program: each command behind a lead word 1, then the zero lead word.
Bytes MakeSoundProgram(const std::vector<SoundCommand>& commands);

struct SoundCommandRecord {
    SoundCommandRecord(int32_t trigger, Bytes program, std::optional<uint16_t> length = std::nullopt)
        : trigger(trigger), program(std::move(program)), length(length) {}
    int32_t trigger;
    Bytes program;  // MakeSoundProgram, or any bytes
    // The length that the record's head gives; by default 6 + the program's.
    std::optional<uint16_t> length;
};
// An "SBNG" payload: the records, then the zero length that ends the list.
Bytes MakeSoundCommandList(const std::vector<SoundCommandRecord>& records);

}  // namespace testkit
