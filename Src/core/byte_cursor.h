// Cursors that write and read packed little-endian fields one after the
// other: the records that a saved game holds, field by field at their listed
// widths.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/byte_order.h"

class ByteWriter {
public:
    explicit ByteWriter(uint8_t* out) : p_(out) {}
    void U8(uint32_t v) { *p_++ = static_cast<uint8_t>(v); }
    void U16(uint32_t v) {
        WriteLE16(p_, static_cast<uint16_t>(v));
        p_ += 2;
    }
    void I16(int32_t v) { U16(static_cast<uint32_t>(v)); }
    void U32(uint32_t v) {
        WriteLE32(p_, v);
        p_ += 4;
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // An IEEE single, little-endian.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Bytes(const void* data, size_t size) {
        std::memcpy(p_, data, size);
        p_ += size;
    }
    uint8_t* Position() const { return p_; }

private:
    uint8_t* p_;
};

class ByteReader {
public:
    explicit ByteReader(const uint8_t* in) : p_(in) {}
    uint8_t U8() { return *p_++; }
    uint16_t U16() {
        const uint16_t v = ReadLE16(p_);
        p_ += 2;
        return v;
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        const uint32_t v = ReadLE32(p_);
        p_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    void Bytes(void* data, size_t size) {
        std::memcpy(data, p_, size);
        p_ += size;
    }
    const uint8_t* Position() const { return p_; }

private:
    const uint8_t* p_;
};

// Tables of 32-bit words, each written and read little-endian.
inline void WriteWords(uint8_t* out, const int32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) WriteLE32(out + 4 * i, static_cast<uint32_t>(words[i]));
}
inline void ReadWords(const uint8_t* in, int32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<int32_t>(ReadLE32(in + 4 * i));
}
