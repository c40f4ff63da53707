/*
 * Encodes picture strips for tests. StripPixelsInRows and StripPixelsInColumns put a strip's
 * 8-wide pixels into a method's walk order. The Encode functions turn them into data, Strip
 * prefixes the method byte, and MakeSmap and MakeMaskBlock gather strips behind offset tables. The
 * delta, run and step codecs write the first pixel as a whole byte. Through BitWriter, they then
 * write one code per pixel that turns the current colour into the next, ending with a 0 bit.
 * DeltaCode and ColourCode choose each code, while the byte and mask run-length coders write plain
 * bytes.
 */
#include "testkit/strip_encoders.h"

#include <algorithm>
#include <cstdio>

namespace testkit {

namespace {

constexpr int kWidth = 8;
// Offsets count from the block's first byte, past its 8-byte tag and size.
constexpr size_t kHeaderBytes = 8;

// The code that turns colour from into colour to for the delta codec, with
// its running delta d.
void DeltaCode(BitWriter& w, uint8_t from, uint8_t to, int& d, int n) {
    // From 10 with d = 1, the colour 11 matches from + d. That writes 1,1,1 and turns d to -1, so
    // a following 12 matches from - d and writes 1,1,0. A literal resets d to 1.
    if (to == from) {
        w.Bit(0);
    } else if (to == static_cast<uint8_t>(from - d)) {
        w.Put(0b011, 3);  // 1, 1, 0
    } else if (to == static_cast<uint8_t>(from + d)) {
        w.Put(0b111, 3);  // 1, 1, 1: the delta turns round
        d = -d;
    } else {
        w.Put(0b01, 2);  // 1, 0, then n bits
        w.Put(to, n);
        d = 1;
    }
}

// Literal or 3-bit step code (run and step codecs); step(v) gives the change
// of field value v, or 0 where v is no step.
template <class StepFn>
void ColourCode(BitWriter& w, uint8_t from, uint8_t to, int n, StepFn step) {
    if (to == from) {
        w.Bit(0);
        return;
    }
    for (uint32_t v = 0; v < 8; ++v) {
        const int change = step(v);
        // The first v that reaches the colour wins. Sums wrap as uint8_t, so from 2 with change -4
        // reaches 254.
        if (change != 0 && static_cast<uint8_t>(from + change) == to) {
            w.Put(0b11, 2);
            w.Put(v, 3);
            return;
        }
    }
    // The literal value must fit in n bits, since only its low n bits are written.
    w.Put(0b01, 2);
    w.Put(to, n);
}

}  // namespace

// used_ starts at 8, so the first bit opens a byte. Put(0b011, 3) gives 0x03, and a further Put(1,
// 1) makes it 0x0B.
void BitWriter::Put(uint32_t v, int k) {
    for (int i = 0; i < k; ++i) {
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        if ((v >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1 << used_);
        ++used_;
    }
}

std::vector<uint8_t> StripPixelsInRows(const std::vector<uint8_t>& rowMajor) {
    return rowMajor;
}

// rowMajor must hold 8 * height pixels. With height 2, the order is indices 0, 8, 1, 9, ….
std::vector<uint8_t> StripPixelsInColumns(const std::vector<uint8_t>& rowMajor, int height) {
    std::vector<uint8_t> out;
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < height; ++y) out.push_back(rowMajor[static_cast<size_t>(y * kWidth + x)]);
    return out;
}

// A run header is (same - 1) << 1 | 1, which is odd, and a literal header is (count - 1) << 1,
// which is even. Both cover at most 128 pixels. So 5,5,5,7,8 gives 05 05 02 07 08.
Bytes EncodeByteRle(const std::vector<uint8_t>& pixels) {
    Bytes out;
    size_t i = 0;
    while (i < pixels.size()) {
        size_t same = 1;
        while (i + same < pixels.size() && same < 128 && pixels[i + same] == pixels[i]) ++same;
        if (same >= 2) {
            out.push_back(static_cast<uint8_t>(((same - 1) << 1) | 1));
            out.push_back(pixels[i]);
            i += same;
            continue;
        }
        // Literals up to the next pair of equal pixels.
        size_t count = 1;
        // The literal group stops before any pair of equal pixels, so that pair can start a run.
        while (i + count < pixels.size() && count < 128 &&
               !(i + count + 1 < pixels.size() && pixels[i + count] == pixels[i + count + 1]))
            ++count;
        out.push_back(static_cast<uint8_t>((count - 1) << 1));
        out.insert(out.end(), pixels.begin() + static_cast<long>(i),
                   pixels.begin() + static_cast<long>(i + count));
        i += count;
    }
    return out;
}

Bytes EncodeDelta(const std::vector<uint8_t>& pixels, int n) {
    // Empty input yields the single byte 0.
    Bytes out{pixels.empty() ? uint8_t{0} : pixels[0]};
    BitWriter w;
    int d = 1;
    // After each pixel a code prepares the next one; the last code is read
    // too, and 0 serves.
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i + 1 < pixels.size())
            DeltaCode(w, pixels[i], pixels[i + 1], d, n);
        else
            w.Bit(0);
    }
    Append(out, w.Finish());
    return out;
}

Bytes EncodeRunCodec(const std::vector<uint8_t>& pixels, int n) {
    Bytes out{pixels.empty() ? uint8_t{0} : pixels[0]};
    BitWriter w;
    // v 0..7 steps by -4..3. v 4 means change 0, so it never matches as a step and instead marks a
    // run of 8 bits.
    auto step = [](uint32_t v) { return v == 4 ? 0 : static_cast<int>(v) - 4; };
    size_t i = 0;  // the pixel just written
    while (i < pixels.size()) {
        // Further pixels of the same colour go out as one run (r = 1..255).
        size_t same = 0;
        while (i + 1 + same < pixels.size() && same < 255 && pixels[i + 1 + same] == pixels[i]) ++same;
        // A run needs at least two more equal pixels. Afterwards i is the run's last pixel. So
        // 3,3,3,3,9 writes run 3, then the code for 3 to 9, then a 0 bit.
        if (same >= 2) {
            w.Put(0b11, 2);
            w.Put(4, 3);
            w.Put(static_cast<uint32_t>(same), 8);
            i += same;
            if (i + 1 >= pixels.size()) break;  // the strip ends with the run
        }
        if (i + 1 < pixels.size())
            ColourCode(w, pixels[i], pixels[i + 1], n, step);
        else
            w.Bit(0);
        ++i;
    }
    Append(out, w.Finish());
    return out;
}

Bytes EncodeStepCodec(const std::vector<uint8_t>& pixels, int n) {
    Bytes out{pixels.empty() ? uint8_t{0} : pixels[0]};
    BitWriter w;
    // v 0..3 step by -4..-1 and v 4..7 by 1..4. No v gives 0, so all eight codes are steps.
    auto step = [](uint32_t v) { return v < 4 ? static_cast<int>(v) - 4 : static_cast<int>(v) - 3; };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i + 1 < pixels.size())
            ColourCode(w, pixels[i], pixels[i + 1], n, step);
        else
            w.Bit(0);
    }
    Append(out, w.Finish());
    return out;
}

// Three or more equal rows, up to 127, become 0x80 | count followed by the value. Otherwise a
// count of 1 or 2 equal rows is written literally. So 0,0,0,0,1,2 gives 84 00 01 01 01 02.
Bytes EncodeMaskRle(const std::vector<uint8_t>& rows) {
    Bytes out;
    size_t i = 0;
    while (i < rows.size()) {
        size_t same = 1;
        while (i + same < rows.size() && same < 127 && rows[i + same] == rows[i]) ++same;
        if (same >= 3) {
            out.push_back(static_cast<uint8_t>(0x80 | same));
            out.push_back(rows[i]);
            i += same;
            continue;
        }
        const size_t count = std::min<size_t>(same, 127);
        out.push_back(static_cast<uint8_t>(count));
        out.insert(out.end(), rows.begin() + static_cast<long>(i),
                   rows.begin() + static_cast<long>(i + count));
        i += count;
    }
    return out;
}

Bytes Strip(uint8_t method, const Bytes& data) {
    Bytes out{method};
    Append(out, data);
    return out;
}

Bytes MakeSmap(const std::vector<Bytes>& strips) {
    Bytes payload;
    // Two strips of 10 and 12 bytes get offsets 16 and 26.
    size_t at = kHeaderBytes + 4 * strips.size();
    for (const Bytes& s : strips) {
        PutLE32(payload, static_cast<uint32_t>(at));
        at += s.size();
    }
    for (const Bytes& s : strips) Append(payload, s);
    return MakeBlock("SMAP", payload);
}

Bytes MakeMaskBlock(const std::string& tag, const std::vector<Bytes>& strips) {
    Bytes payload;
    // The u16 offsets start at 8 + 2 per strip, so two strips begin at 12.
    size_t at = kHeaderBytes + 2 * strips.size();
    for (const Bytes& s : strips) {
        PutLE16(payload, static_cast<uint16_t>(at));
        at += s.size();
    }
    for (const Bytes& s : strips) Append(payload, s);
    return MakeBlock(tag, payload);
}

Bytes MakeDepthPlane(int plane, const std::vector<Bytes>& strips) {
    return MakeMaskBlock("ZP0" + std::to_string(plane), strips);
}

Bytes MakeObjectStateImage(int state, const std::vector<Bytes>& children) {
    char tag[5];
    // Only the low byte of the state is used. State 0x1A gives "IM1A", and tag holds four
    // characters plus the terminator.
    std::snprintf(tag, sizeof tag, "IM%02X", static_cast<unsigned>(state & 0xFF));
    return MakeContainer(tag, children);
}

}  // namespace testkit
