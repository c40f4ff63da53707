// Writes blocks the way the data files hold them: four-character ID, 32-bit
// big-endian size counting the header, payload. Blocks nest; the size of each
// is filled in when it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

class BlockWriter {
public:
    BlockWriter& Begin(std::string_view tag);  // opens a block
    BlockWriter& End();                        // closes the innermost open block
    BlockWriter& Raw(const Bytes& bytes);
    BlockWriter& Raw(const void* data, size_t size);
    BlockWriter& U8(uint8_t v);
    BlockWriter& LE16(uint16_t v);
    BlockWriter& LE32(uint32_t v);
    BlockWriter& BE32(uint32_t v);
    BlockWriter& Text(std::string_view s, bool terminate = true);
    BlockWriter& Block(std::string_view tag, const Bytes& payload);  // a whole leaf block

    size_t Size() const { return out_.size(); }
    // The bytes written; every opened block must have been closed.
    Bytes Finish() const;

private:
    Bytes out_;
    std::vector<size_t> open_;
};

// A leaf block with the given payload.
Bytes MakeBlock(std::string_view tag, const Bytes& payload = {});
// A container block holding the given children back to back.
Bytes MakeContainer(std::string_view tag, const std::vector<Bytes>& children);
// A "WRAP" block: an "OFFS" table and the entries after it; entry n lies at the
// first byte of "OFFS" plus offset n.
Bytes MakeWrap(const std::vector<Bytes>& entries);
// A "MULT" block: optional "DEFA" holding defaults (skipped when empty) and a
// "WRAP" whose entry n is a block of entryTag holding state n's children.
Bytes MakeMulti(const std::vector<Bytes>& defaults, const std::vector<std::vector<Bytes>>& states,
                std::string_view entryTag = "AWIZ");

// Appends little-endian and big-endian values to a byte vector.
void PutLE16(Bytes& b, uint16_t v);
void PutLE32(Bytes& b, uint32_t v);
void PutBE32(Bytes& b, uint32_t v);
void Append(Bytes& b, const Bytes& more);

}  // namespace testkit
