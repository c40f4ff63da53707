// A plain model of run-length image rows for the decoder tests: the image
// expanded pixel by pixel straight from the row format, -1 for transparent.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/block_writer.h"

namespace rle_reference {

using Pixels = std::vector<int>;

// Expands one row's codes to its pixels (as many as the codes cover).
inline Pixels ExpandRow(const testkit::Bytes& codes) {
    Pixels out;
    for (size_t i = 0; i < codes.size();) {
        uint8_t v = codes[i++];
        if (v & 1) {
            out.insert(out.end(), v >> 1, -1);
        } else if (v & 2) {
            out.insert(out.end(), (v >> 2) + 1, codes[i++]);
        } else {
            for (int k = 0; k <= (v >> 2); ++k) out.push_back(codes[i++]);
        }
    }
    return out;
}

// The whole image, width x height, rows that end early padded transparent.
inline Pixels ExpandImage(const testkit::Bytes& rows, int width, int height) {
    Pixels out(size_t(width) * height, -1);
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        size_t length = rows[at] | (rows[at + 1] << 8);
        Pixels row = ExpandRow(testkit::Bytes(rows.begin() + at + 2, rows.begin() + at + 2 + length));
        for (int x = 0; x < width && x < int(row.size()); ++x) out[size_t(y) * width + x] = row[x];
        at += 2 + length;
    }
    return out;
}

}  // namespace rle_reference
