/*
 * Assembles an "AKOS" costume container from values gathered by chained setters. Build writes a
 * 12-byte "AKHD" header, the palette, the sequence table from ChoreTable and the token block. Then
 * come the optional tables and the cel offset, header and data blocks, with a one-pixel default
 * cel when Cels was never called. Optional conditions follow, then extra blocks in the order they
 * were added. An optional member left unset leaves its block out; one set to an empty list writes
 * an empty block.
 */
#include "testkit/costume_builder.h"

#include <algorithm>

namespace testkit {

namespace {

// Modes whose limb entry carries no run.
bool ModeHasRun(uint8_t mode) {
    // Modes 1, 4 and 5 write only their mode byte.
    return mode != 1 && mode != 4 && mode != 5;
}

Bytes SequenceRecord(std::vector<LimbRun> limbs) {
    // Sorting by limb keeps the entries in mask bit order, limb 0 being bit 15. Example: limbs 3
    // and 0 give mask 0x9000, then limb 0's entry, then limb 3's.
    std::sort(limbs.begin(), limbs.end(), [](const LimbRun& a, const LimbRun& b) { return a.limb < b.limb; });
    uint16_t mask = 0;
    for (const LimbRun& l : limbs) mask |= static_cast<uint16_t>(0x8000u >> l.limb);
    Bytes out;
    PutLE16(out, mask);
    for (const LimbRun& l : limbs) {
        out.push_back(l.mode);
        if (!ModeHasRun(l.mode)) continue;
        PutLE16(out, l.start);
        PutLE16(out, l.length);
    }
    return out;
}

}  // namespace

CostumeBuilder& CostumeBuilder::Flags(uint8_t flags) {
    flags_ = flags;
    return *this;
}

CostumeBuilder& CostumeBuilder::Codec(uint16_t codec) {
    codec_ = codec;
    return *this;
}

CostumeBuilder& CostumeBuilder::SequenceCount(uint16_t count) {
    sequenceCount_ = count;
    return *this;
}

CostumeBuilder& CostumeBuilder::Palette(const Bytes& entries) {
    palette_ = entries;
    return *this;
}

CostumeBuilder& CostumeBuilder::Sequence(int entry, const std::vector<LimbRun>& limbs) {
    // A second call for the same entry replaces the earlier limbs.
    sequences_[entry] = limbs;
    return *this;
}

CostumeBuilder& CostumeBuilder::SequenceOffset(int entry, uint16_t offset) {
    // An explicit offset replaces the computed one for that entry in ChoreTable.
    offsets_[entry] = offset;
    return *this;
}

CostumeBuilder& CostumeBuilder::Tokens(const Bytes& aksq) {
    tokens_ = aksq;
    return *this;
}

CostumeBuilder& CostumeBuilder::FrameTables(const std::vector<FrameTableEntry>& entries) {
    frameTables_ = entries;
    return *this;
}

CostumeBuilder& CostumeBuilder::ConditionTables(const std::vector<ConditionTableEntry>& entries) {
    conditionTables_ = entries;
    return *this;
}

CostumeBuilder& CostumeBuilder::FrameOffsets(const Bytes& akfo) {
    frameOffsets_ = akfo;
    return *this;
}

CostumeBuilder& CostumeBuilder::AddBlock(const Bytes& block) {
    extra_.push_back(block);
    return *this;
}

Bytes CostumeBuilder::ChoreTable() const {
    int entries = 0;
    // The table has one slot per entry up to the highest used in either map, and gaps stay 0.
    // Example: sequences at 0 and 2 give 3 slots and a 6-byte table, so entry 0's record sits at
    // offset 6.
    if (!sequences_.empty()) entries = sequences_.rbegin()->first + 1;
    if (!offsets_.empty()) entries = std::max(entries, offsets_.rbegin()->first + 1);
    // The offsets first, the records after them, each record's offset
    // counted from the payload's start.
    Bytes records;
    std::vector<uint16_t> table(static_cast<size_t>(entries), 0);
    const size_t tableBytes = 2 * table.size();
    for (const auto& [entry, limbs] : sequences_) {
        // Each record is 2 mask bytes plus its entries. If entry 0 has one limb in mode 1 it is 3
        // bytes long, so entry 2's record starts at 9.
        table[static_cast<size_t>(entry)] = static_cast<uint16_t>(tableBytes + records.size());
        Append(records, SequenceRecord(limbs));
    }
    // Applied after the records are laid out, so an override wins, but the sequence's record is
    // still written and takes its space.
    for (const auto& [entry, offset] : offsets_) table[static_cast<size_t>(entry)] = offset;
    Bytes out;
    for (uint16_t offset : table) PutLE16(out, offset);
    Append(out, records);
    return out;
}

CostumeBuilder& CostumeBuilder::Cels(const std::vector<CelSpec>& cels) {
    cels_ = cels;
    return *this;
}

CostumeBuilder& CostumeBuilder::Conditions(const std::vector<uint32_t>& values) {
    conditions_ = values;
    return *this;
}

Bytes CostumeBuilder::Build() const {
    Bytes header(12, 0);
    header[2] = flags_;
    // An explicit SequenceCount wins; otherwise the count follows the same highest-entry-plus-one
    // rule as ChoreTable.
    uint16_t count = sequenceCount_.value_or(0);
    if (!sequenceCount_) {
        if (!sequences_.empty()) count = static_cast<uint16_t>(sequences_.rbegin()->first + 1);
        if (!offsets_.empty()) count = std::max(count, static_cast<uint16_t>(offsets_.rbegin()->first + 1));
    }
    // Header bytes: 2 holds the flags, 4..5 the count, 8..9 the codec (both little-endian); the
    // rest stay zero.
    header[4] = static_cast<uint8_t>(count);
    header[5] = static_cast<uint8_t>(count >> 8);
    header[8] = static_cast<uint8_t>(codec_);
    header[9] = static_cast<uint8_t>(codec_ >> 8);

    std::vector<Bytes> children = {MakeBlock("AKHD", header), MakeBlock("AKPL", palette_),
                                   MakeBlock("AKCH", ChoreTable()), MakeBlock("AKSQ", tokens_)};
    if (frameTables_) {
        Bytes payload;
        for (const FrameTableEntry& e : *frameTables_) {
            PutLE16(payload, e.start);
            PutLE16(payload, e.offset);
            PutLE16(payload, e.count);
        }
        children.push_back(MakeBlock("AKSF", payload));
    }
    if (conditionTables_) {
        Bytes payload;
        for (const ConditionTableEntry& e : *conditionTables_) {
            PutLE32(payload, e.start);
            PutLE32(payload, e.offset);
        }
        children.push_back(MakeBlock("AKST", payload));
    }
    if (frameOffsets_) children.push_back(MakeBlock("AKFO", *frameOffsets_));
    {
        // Cel 0 by default: one pixel of the transparent index, coded as a
        // run of one (index 0, run 1).
        const std::vector<CelSpec> blank = {CelSpec{1, 1, 0, 0, 0, 0, Bytes{0x01}}};
        Bytes offsets, headers, data;
        for (const CelSpec& c : cels_ ? *cels_ : blank) {
            // Each cel adds a u32 offset into "AKCD" and a u16 offset into "AKCI". Its header is
            // 12 bytes: width, height, relX, relY, moveX, moveY, each as LE16.
            PutLE32(offsets, static_cast<uint32_t>(data.size()));
            PutLE16(offsets, static_cast<uint16_t>(headers.size()));
            for (int16_t v : {static_cast<int16_t>(c.width), static_cast<int16_t>(c.height), c.relX, c.relY,
                              c.moveX, c.moveY})
                PutLE16(headers, static_cast<uint16_t>(v));
            Append(data, c.data);
        }
        children.push_back(MakeBlock("AKOF", offsets));
        children.push_back(MakeBlock("AKCI", headers));
        children.push_back(MakeBlock("AKCD", data));
    }
    if (conditions_) {
        Bytes payload;
        for (uint32_t v : *conditions_) PutLE32(payload, v);
        children.push_back(MakeBlock("AKCT", payload));
    }
    // Extra entries are already complete blocks and are appended as they are, after every
    // generated block.
    for (const Bytes& b : extra_) children.push_back(b);
    return MakeContainer("AKOS", children);
}

}  // namespace testkit
