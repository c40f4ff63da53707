/*
 * Builds picture files byte by byte for tests: PCX headers, PCX run-length rows, IFF chunks and
 * FORMs, BMHD, ByteRun1 rows and ILBM or PBM bodies. PcxRows output feeds PcxFile. ByteRun1 and
 * IffBody output go through IffChunk, and the chunks go through IffForm. Multi-byte values are
 * little-endian for PCX, written in place, and big-endian for IFF, appended.
 */
#include "testkit/picture_writers.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

namespace {

// Writes in place, so the offset must already be inside the buffer.
void Le16(Bytes& b, int at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Be16(Bytes& b, int v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// Throws for any tag that is not exactly four characters, before anything is appended.
void Tag(Bytes& b, std::string_view tag) {
    if (tag.size() != 4) throw std::invalid_argument("an IFF tag has four characters");
    b.insert(b.end(), tag.begin(), tag.end());
}

}  // namespace

Bytes PcxFile(const PcxHeader& header, const Bytes& body, const Bytes& palette) {
    // Sized once and filled in place: the header, the body, the marker 12,
    // the palette (cut or padded with black to 256 colours).
    Bytes file(128 + body.size() + 1 + 768, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = uint8_t(header.bitsPerPixel);
    Le16(file, 4, header.xmin);
    Le16(file, 6, header.ymin);
    Le16(file, 8, header.xmax);
    Le16(file, 10, header.ymax);
    Le16(file, 12, 72);
    Le16(file, 14, 72);
    file[65] = uint8_t(header.planes);
    Le16(file, 66, header.bytesPerLine);
    Le16(file, 68, 1);
    std::copy(body.begin(), body.end(), file.begin() + 128);
    file[128 + body.size()] = 12;
    std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 768), file.begin() + long(128 + body.size() + 1));
    return file;
}

Bytes PcxRows(const Bytes& pixels, int width, int height, int bytesPerLine) {
    Bytes out;
    // The buffer is at least bytesPerLine long. Only the first width bytes are overwritten per
    // row, so the padding past width stays zero for every row.
    Bytes line(size_t(std::max(bytesPerLine, width)), 0);
    for (int y = 0; y < height; ++y) {
        std::copy(pixels.begin() + size_t(y) * width, pixels.begin() + size_t(y + 1) * width, line.begin());
        for (int x = 0; x < bytesPerLine;) {
            int run = 1;
            while (x + run < bytesPerLine && run < 63 && line[x + run] == line[x]) ++run;
            // A single byte of 0xC0 or more needs a count of 1 (0xC1), or the reader would take it
            // as a count. Example: 5 5 5 0xC8 gives C3 05 C1 C8.
            if (run > 1 || line[x] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    return out;
}

Bytes IffChunk(std::string_view tag, const Bytes& data) {
    Bytes b;
    Tag(b, tag);
    // The size holds the unpadded data length. The pad byte follows it, so 5 data bytes make a
    // 14-byte chunk.
    Be32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
    return b;
}

Bytes IffForm(std::string_view type, const std::vector<Bytes>& chunks) {
    Bytes inner;
    Tag(inner, type);
    for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
    Bytes b;
    Tag(b, "FORM");
    // The FORM size covers the type tag and the chunks, not the FORM tag or this size field.
    Be32(b, uint32_t(inner.size()));
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
}

// 4 words, 4 bytes, 1 word, 2 bytes and 2 words make the 20 bytes.
Bytes Bmhd(int width, int height, int planes, int masking, int compression) {
    Bytes b;
    Be16(b, width);
    Be16(b, height);
    Be16(b, 0);  // x
    Be16(b, 0);  // y
    b.push_back(uint8_t(planes));
    b.push_back(uint8_t(masking));
    b.push_back(uint8_t(compression));
    b.push_back(0);   // pad
    Be16(b, 0);       // transparent colour
    b.push_back(10);  // x aspect
    b.push_back(11);  // y aspect
    Be16(b, width);   // page width
    Be16(b, height);  // page height
    return b;
}

Bytes ByteRun1(const Bytes& row) {
    Bytes out;
    size_t x = 0;
    while (x < row.size()) {
        size_t run = 1;
        while (x + run < row.size() && run < 128 && row[x + run] == row[x]) ++run;
        if (run >= 3) {
            // A run of 4 codes as 253 followed by the byte.
            out.push_back(uint8_t(257 - run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Literals up to the next run of 3 (at most 128).
        size_t n = 0;
        // n is at least 1, since the run test just found no triple at x. For A A B C C C, the run
        // test yields a run of 2. The literals then stop before C C C, giving 2 A A B, and the
        // next pass codes 254 C.
        while (x + n < row.size() && n < 128 &&
               !(x + n + 2 < row.size() && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
            ++n;
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), row.begin() + long(x), row.begin() + long(x + n));
        x += n;
    }
    return out;
}

Bytes IffBody(const Bytes& pixels, int width, int height, const IffBodyLayout& layout) {
    Bytes out;
    const auto put = [&](const Bytes& row) {
        const Bytes coded = layout.pack ? ByteRun1(row) : row;
        out.insert(out.end(), coded.begin(), coded.end());
    };
    // Plane rows are whole 16-bit words: a width of 20 takes 4 bytes.
    const int planeBytes = ((width + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = pixels.data() + size_t(y) * width;
        if (layout.chunky) {
            put(Bytes(line, line + width));
        } else {
            for (int p = 0; p < layout.planes; ++p) {
                Bytes plane(size_t(planeBytes), 0);
                for (int x = 0; x < width; ++x)
                    if ((line[x] >> p) & 1) plane[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                // With pack set, each plane row and the mask row are packed separately.
                put(plane);
            }
        }
        if (layout.mask) put(Bytes(size_t(layout.chunky ? width : planeBytes), 0xFF));
    }
    return out;
}

}  // namespace testkit
