// Writes sound globs as the sound format defines them: a sampled sound
// ("DIGI", or "TALK" for speech) with its "HSHD" header first, an optional
// command list ("SBNG"), the samples ("SDAT") and an optional wave-format
// record ("WFEX"); or an extended sound ("XSOU") with "XSHD", "XDAT", an
// optional "XSH2" and an optional command list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "testkit/block_writer.h"

namespace testkit {

struct DigiSound {
    std::string tag = "DIGI";
    uint8_t priority = 0;
    uint16_t rate = 11025;
    uint8_t bits = 0;      // 0 reads as 8
    uint8_t channels = 0;  // 0 reads as 1
    Bytes samples = Bytes(1000, 128);
    std::optional<Bytes> commandList;  // "SBNG" payload
    std::optional<Bytes> waveFormat;   // "WFEX" payload
};

struct ExtendedSound {
    uint32_t frames = 1000;
    uint32_t rate = 11025;
    uint32_t bits = 8;
    uint32_t channels = 1;
    Bytes samples = Bytes(1000, 128);  // "XDAT" payload
    // "XSH2": its flag byte (bit 0: the priority word applies) and priority.
    std::optional<std::pair<uint8_t, uint32_t>> header2;
    std::optional<Bytes> commandList;  // "SBNG" payload
};

// The "HSHD" block: 14 bytes, priority at 2, rate at 6, bits at 12,
// channels at 13, the rest 0.
Bytes MakeSoundHeader(uint8_t priority, uint16_t rate, uint8_t bits, uint8_t channels);
Bytes MakeDigiSound(const DigiSound& sound);
Bytes MakeExtendedSound(const ExtendedSound& sound);

}  // namespace testkit
