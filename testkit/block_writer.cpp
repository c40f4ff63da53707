/*
 * Builds nested tagged blocks in one growing buffer: Begin writes the tag and a zero size
 * placeholder and remembers where the block starts, and End pops that start and patches the size.
 * Leaf blocks, containers, offset-tabled "WRAP" blocks and "MULT" blocks are composed from those
 * two calls. Begin and End must pair up, innermost first, before Finish returns a copy of the
 * bytes. The Put helpers only append values to a vector and keep no block bookkeeping.
 */
#include "testkit/block_writer.h"

#include <cstring>
#include <stdexcept>

namespace testkit {

void PutLE16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void PutBE32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

BlockWriter& BlockWriter::Begin(std::string_view tag) {
    if (tag.size() != 4) throw std::invalid_argument("block tag must have four characters");
    // The start is pushed before the tag is written, so End finds the size field at start + 4 and
    // counts the 8-byte header in the size.
    open_.push_back(out_.size());
    out_.insert(out_.end(), tag.begin(), tag.end());
    PutBE32(out_, 0);
    return *this;
}

BlockWriter& BlockWriter::End() {
    if (open_.empty()) throw std::logic_error("End() without Begin()");
    size_t start = open_.back();
    open_.pop_back();
    // Example: Begin("ABCD") followed by four payload bytes gives size 12, written big-endian over
    // the placeholder as 00 00 00 0C.
    uint32_t size = static_cast<uint32_t>(out_.size() - start);
    for (int i = 0; i < 4; ++i) out_[start + 4 + i] = uint8_t(size >> (8 * (3 - i)));
    return *this;
}

BlockWriter& BlockWriter::Raw(const Bytes& bytes) {
    Append(out_, bytes);
    return *this;
}

BlockWriter& BlockWriter::Raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
    return *this;
}

BlockWriter& BlockWriter::U8(uint8_t v) {
    out_.push_back(v);
    return *this;
}

BlockWriter& BlockWriter::LE16(uint16_t v) {
    PutLE16(out_, v);
    return *this;
}

BlockWriter& BlockWriter::LE32(uint32_t v) {
    PutLE32(out_, v);
    return *this;
}

BlockWriter& BlockWriter::BE32(uint32_t v) {
    PutBE32(out_, v);
    return *this;
}

BlockWriter& BlockWriter::Text(std::string_view s, bool terminate) {
    out_.insert(out_.end(), s.begin(), s.end());
    if (terminate) out_.push_back(0);
    return *this;
}

BlockWriter& BlockWriter::Block(std::string_view tag, const Bytes& payload) {
    return Begin(tag).Raw(payload).End();
}

Bytes BlockWriter::Finish() const {
    if (!open_.empty()) throw std::logic_error("Finish() with open blocks");
    return out_;
}

Bytes MakeBlock(std::string_view tag, const Bytes& payload) { return BlockWriter().Block(tag, payload).Finish(); }

Bytes MakeContainer(std::string_view tag, const std::vector<Bytes>& children) {
    BlockWriter w;
    w.Begin(tag);
    for (const Bytes& c : children) w.Raw(c);
    return w.End().Finish();
}

Bytes MakeWrap(const std::vector<Bytes>& entries) {
    // "OFFS" is an 8-byte header plus one u32 per entry. With 2 entries it is 16 bytes long, so
    // entry 0 lies 16 bytes after the first byte of "OFFS". These offsets are little-endian, while
    // block sizes are big-endian.
    uint32_t offsSize = 8 + 4 * static_cast<uint32_t>(entries.size());
    Bytes offs;
    uint32_t at = offsSize;  // entries follow the OFFS block
    for (const Bytes& e : entries) {
        PutLE32(offs, at);
        at += static_cast<uint32_t>(e.size());
    }
    BlockWriter w;
    w.Begin("WRAP").Block("OFFS", offs);
    for (const Bytes& e : entries) w.Raw(e);
    return w.End().Finish();
}

Bytes MakeMulti(const std::vector<Bytes>& defaults, const std::vector<std::vector<Bytes>>& states,
                std::string_view entryTag) {
    std::vector<Bytes> entries;
    // Each state becomes its own entryTag container, and the "WRAP" table points at those
    // containers rather than at the state's children.
    for (const std::vector<Bytes>& s : states) entries.push_back(MakeContainer(entryTag, s));
    std::vector<Bytes> children;
    if (!defaults.empty()) children.push_back(MakeContainer("DEFA", defaults));
    children.push_back(MakeWrap(entries));
    return MakeContainer("MULT", children);
}

}  // namespace testkit
