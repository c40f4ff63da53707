// Writes costumes ("AKOS" blocks) as the costume format defines them: the
// header, the palette, the chore table ("AKCH") with its sequence records,
// the token stream ("AKSQ"), and the optional frame-table ("AKSF") and
// condition-table ("AKST") indexes, and the frame tables ("AKFO").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// One limb of a sequence record: the limb (0..15), its mode byte and, for
// modes other than 1, 4 and 5, the run's start and length in "AKSQ".
struct LimbRun {
    int limb = 0;
    uint8_t mode = 2;
    uint16_t start = 0;
    uint16_t length = 0;
};

// An "AKSF" entry: the run start, the offset of its table in "AKFO", its count.
struct FrameTableEntry {
    uint16_t start = 0;
    uint16_t offset = 0;
    uint16_t count = 0;
};

// An "AKST" entry: the run start and the offset of its table in "AKCT".
struct ConditionTableEntry {
    uint32_t start = 0;
    uint32_t offset = 0;
};

// A cel: its "AKCI" header and its coded data in "AKCD".
struct CelSpec {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t relX = 0;
    int16_t relY = 0;
    int16_t moveX = 0;
    int16_t moveY = 0;
    Bytes data;
};

class CostumeBuilder {
public:
    // "AKHD" byte 2: bit 0 never flips the cels.
    CostumeBuilder& Flags(uint8_t flags);
    // "AKHD" cel codec (1, 16 or 32).
    CostumeBuilder& Codec(uint16_t codec);
    // "AKHD" sequence count; by default one past the highest entry given.
    CostumeBuilder& SequenceCount(uint16_t count);
    // "AKPL": the costume's palette (default: 16 entries 0..15).
    CostumeBuilder& Palette(const Bytes& entries);
    // Sequence entry (chore x 4 + direction): its record's limbs, written in
    // limb order whatever the order given.
    CostumeBuilder& Sequence(int entry, const std::vector<LimbRun>& limbs);
    // "AKCH" entry offset written as given instead of the record's (0: none).
    CostumeBuilder& SequenceOffset(int entry, uint16_t offset);
    // "AKSQ" payload (default: 64 zero bytes).
    CostumeBuilder& Tokens(const Bytes& aksq);
    CostumeBuilder& FrameTables(const std::vector<FrameTableEntry>& entries);
    CostumeBuilder& ConditionTables(const std::vector<ConditionTableEntry>& entries);
    // "AKFO" payload: the frame tables of the computed jump.
    CostumeBuilder& FrameOffsets(const Bytes& akfo);
    // The cels, numbered from 0: "AKOF", "AKCI" and "AKCD" (default: cel 0,
    // one transparent pixel).
    CostumeBuilder& Cels(const std::vector<CelSpec>& cels);
    // "AKCT": the u32 values of the cel condition tables.
    CostumeBuilder& Conditions(const std::vector<uint32_t>& values);
    // Any further child of "AKOS", after the others.
    CostumeBuilder& AddBlock(const Bytes& block);

    // The payload of "AKCH": the u16 table of offsets, then the records.
    Bytes ChoreTable() const;
    // The whole "AKOS" block.
    Bytes Build() const;

private:
    uint8_t flags_ = 0;
    uint16_t codec_ = 1;
    std::optional<uint16_t> sequenceCount_;
    Bytes palette_ = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::map<int, std::vector<LimbRun>> sequences_;
    std::map<int, uint16_t> offsets_;
    Bytes tokens_ = Bytes(64, 0);
    std::optional<std::vector<FrameTableEntry>> frameTables_;
    std::optional<std::vector<ConditionTableEntry>> conditionTables_;
    std::optional<Bytes> frameOffsets_;
    std::optional<std::vector<CelSpec>> cels_;
    std::optional<std::vector<uint32_t>> conditions_;
    std::vector<Bytes> extra_;
};

}  // namespace testkit
