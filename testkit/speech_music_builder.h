// Writes the speech file and the streamed-music file as their formats
// define them.
//
// Speech file: sound blocks ("TALK", laid out like "DIGI") back to back; a
// line is addressed by its block's offset and size.
//
// Music file: "SONG" around an "SGHD" header (u32 entry count, then any
// further bytes), one "SGEN" entry per streamed sound (u32 sound number,
// u32 offset of its "DIGI" block in the file or 0 for a loose file, u32
// size, zero-terminated name) and the "DIGI" blocks of the sounds that lie
// in the file. Numbers little-endian, block sizes big-endian.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

struct SpeechLine {
    int32_t offset;
    int32_t size;
};

struct SpeechFile {
    Bytes bytes;
    std::vector<SpeechLine> lines;  // one per sound, in order
};

// The sounds (whole blocks, e.g. MakeDigiSound with tag "TALK") back to
// back after a lead of leadBytes zero bytes (a line at offset 0 means none).
SpeechFile MakeSpeechFile(const std::vector<Bytes>& sounds, size_t leadBytes = 16);

// A streamed sound's "DIGI" block: "HSHD", an optional "SBNG" and the
// samples in "SDAT".
Bytes MakeStreamedSound(const Bytes& samples, const std::optional<Bytes>& commandList = std::nullopt);

struct MusicEntry {
    uint32_t sound = 0;
    Bytes digi;                      // the sound's block (MakeStreamedSound)
    std::string name;                // the entry's name; the loose file's name when loose
    bool loose = false;              // the block goes to a loose file of its own, the entry's offset 0
    std::optional<uint32_t> size{};  // the size the entry gives; by default the block's
};

struct MusicFile {
    Bytes bytes;
    std::vector<uint32_t> offsets;            // each entry's offset as written
    std::map<std::string, Bytes> looseFiles;  // name -> contents
};

// headerExtra: bytes of "SGHD" after the count (skipped by the reader).
// count: the count the header gives; by default the number of entries.
MusicFile MakeMusicFile(const std::vector<MusicEntry>& entries, const Bytes& headerExtra = {},
                        std::optional<uint32_t> count = std::nullopt);

}  // namespace testkit
