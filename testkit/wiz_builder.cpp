/*
 * Builds byte images of the wiz image format for tests, out of block_writer's blocks.
 * WizStateBlocks turns one WizStateSpec into its child blocks, and every image builder here reuses
 * it. MakeWizImage, MakeMultiWizImage, MakeWizNest and MakeWizFileImage differ only in the
 * containers they wrap those blocks in and the extra children they add. The row encoders and
 * RandomRows produce WIZD payloads, and WizCompositeList produces the payload of composite states.
 * MakeWizFile derives damaged files from one small raw image by cutting or patching its bytes.
 */
#include "testkit/wiz_builder.h"

#include <algorithm>
#include <random>
#include <utility>

#include "testkit/sound_builder.h"

namespace testkit {

std::vector<Bytes> WizStateBlocks(const WizStateSpec& s) {
    std::vector<Bytes> blocks;
    if (!s.noHeader) {
        Bytes h;
        PutLE32(h, s.compression);
        PutLE32(h, s.width);
        PutLE32(h, s.height);
        blocks.push_back(MakeBlock("WIZH", h));
    }
    // The palette is written as given; its length is not checked here.
    if (!s.palette.empty()) blocks.push_back(MakeBlock("RGBS", s.palette));
    if (s.remapStamp) {
        Bytes r;
        PutLE32(r, *s.remapStamp);
        // With a stamp but no remap, the identity table 0..255 follows the stamp, giving a
        // 260-byte payload.
        if (s.remap.empty())
            for (int i = 0; i < 256; ++i) r.push_back(uint8_t(i));
        else
            Append(r, s.remap);
        blocks.push_back(MakeBlock("RMAP", r));
    }
    if (s.spot) {
        Bytes p;
        // Coordinates are stored as their 32-bit two's-complement pattern, so -1 becomes
        // 0xFFFFFFFF.
        PutLE32(p, uint32_t(s.spot->first));
        PutLE32(p, uint32_t(s.spot->second));
        blocks.push_back(MakeBlock("SPOT", p));
    }
    // TRNS is an empty block; its presence alone carries the flag.
    if (s.opaque) blocks.push_back(MakeBlock("TRNS"));
    if (!s.noData) blocks.push_back(MakeBlock("WIZD", s.data));
    return blocks;
}

Bytes MakeWizImage(const WizStateSpec& state, const Bytes& xmap) {
    std::vector<Bytes> children = WizStateBlocks(state);
    if (!xmap.empty()) children.push_back(MakeBlock("XMAP", xmap));
    return MakeContainer("AWIZ", children);
}

Bytes MakeMultiWizImage(const std::vector<Bytes>& defaults, const std::vector<WizStateSpec>& states,
                        const Bytes& xmap) {
    std::vector<Bytes> entries;
    // Each state becomes its own AWIZ inside the WRAP, in the order given.
    for (const WizStateSpec& s : states) entries.push_back(MakeContainer("AWIZ", WizStateBlocks(s)));
    std::vector<Bytes> children;
    if (!defaults.empty()) children.push_back(MakeContainer("DEFA", defaults));
    children.push_back(MakeWrap(entries));
    if (!xmap.empty()) children.push_back(MakeBlock("XMAP", xmap));
    return MakeContainer("MULT", children);
}

Bytes WizCompositeList(const std::vector<WizCompositeEntry>& entries, std::optional<uint16_t> count) {
    Bytes list;
    // A count given by the caller may differ from the number of entries actually written.
    PutLE16(list, count ? *count : uint16_t(entries.size()));
    for (const WizCompositeEntry& e : entries) {
        uint32_t entryFlags = 0;
        Bytes fields;
        if (e.condition) {
            entryFlags |= 0x1;
            PutLE32(fields, *e.condition);
        }
        if (e.state) {
            entryFlags |= 0x2;
            PutLE16(fields, *e.state);
        }
        if (e.at) {
            entryFlags |= 0x4;
            // Signed positions are written as their 16-bit pattern.
            PutLE16(fields, uint16_t(e.at->first));
            PutLE16(fields, uint16_t(e.at->second));
        }
        if (e.flags) {
            entryFlags |= 0x10;
            PutLE32(fields, *e.flags);
        }
        if (e.value) {
            entryFlags |= 0x20;
            PutLE32(fields, *e.value);
        }
        Bytes entry;
        PutLE32(entry, entryFlags);
        Append(entry, fields);
        // The default length also counts the 4-byte flags word. An entry with a state and a
        // position is 4 + 2 + 4 = 10 bytes.
        PutLE16(list, e.length ? *e.length : uint16_t(entry.size()));
        Append(list, entry);
    }
    return list;
}

WizStateSpec CompositeWizState(uint32_t w, uint32_t h, const std::vector<WizCompositeEntry>& entries) {
    return WizState(4, w, h, WizCompositeList(entries));
}

Bytes MakeWizNest(const std::vector<WizStateSpec>& subImages, const std::vector<Bytes>& defaults,
                  const std::vector<Bytes>& multChildren) {
    std::vector<Bytes> entries;
    for (const WizStateSpec& s : subImages) entries.push_back(MakeContainer("AWIZ", WizStateBlocks(s)));
    std::vector<Bytes> children;
    if (!defaults.empty()) children.push_back(MakeContainer("DEFA", defaults));
    children.push_back(MakeWrap(entries));
    children.insert(children.end(), multChildren.begin(), multChildren.end());
    // The NEST holds exactly one MULT, and multChildren follow the WRAP inside that MULT.
    return MakeContainer("NEST", {MakeContainer("MULT", children)});
}

Bytes MakeWizFileImage(const std::vector<WizStateSpec>& states, const std::vector<Bytes>& defaults,
                       const std::vector<Bytes>& topChildren) {
    std::vector<Bytes> children;
    // Only a single state without defaults gives a flat AWIZ. Anything else, including no states
    // at all, gives a MULT with a WRAP that may be empty.
    if (states.size() == 1 && defaults.empty()) {
        children = WizStateBlocks(states[0]);
        children.insert(children.end(), topChildren.begin(), topChildren.end());
        return MakeContainer("AWIZ", children);
    }
    std::vector<Bytes> entries;
    for (const WizStateSpec& s : states) entries.push_back(MakeContainer("AWIZ", WizStateBlocks(s)));
    if (!defaults.empty()) children.push_back(MakeContainer("DEFA", defaults));
    children.push_back(MakeWrap(entries));
    children.insert(children.end(), topChildren.begin(), topChildren.end());
    return MakeContainer("MULT", children);
}

std::vector<Bytes> RandomRows(int rows, uint32_t seed) {
    // The rows depend on the seed and on the exact order of the rng() calls below; reordering
    // those calls changes every row a seed produces.
    std::mt19937 rng(seed);
    std::vector<Bytes> out;
    for (int r = 0; r < rows; ++r) {
        Bytes codes;
        // Each row gets 1 to 14 codes.
        const int n = 1 + int(rng() % 14);
        for (int i = 0; i < n; ++i) {
            const uint32_t roll = rng() % 16;
            const bool longest = roll == 15;
            // Roll 15 takes the longest length and roll 14 makes a transparent code of 0 pixels.
            // Rolls 0..7 give 1..5 pixels and the others 1..12.
            const int len = longest ? 64 : 1 + int(rng() % (roll < 8 ? 5 : 12));
            switch (rng() % 3) {
                case 0:  // transparent: up to 127 pixels, 0 now and then
                    // A transparent code keeps its count above a low bit of 1, so 127 gives 255.
                    codes.push_back(uint8_t((longest ? 127 : (roll == 14 ? 0 : len)) << 1 | 1));
                    break;
                case 1:  // run
                    // Runs and literals store the length minus 1 above two flag bits, so 64 gives
                    // 252. A run adds one colour byte and a literal adds len bytes.
                    codes.push_back(uint8_t((len - 1) << 2 | 2));
                    codes.push_back(uint8_t(rng()));
                    break;
                default:  // literal
                    codes.push_back(uint8_t((len - 1) << 2));
                    for (int k = 0; k < len; ++k) codes.push_back(uint8_t(rng()));
            }
        }
        out.push_back(codes);
    }
    return out;
}

Bytes RleRow(const Bytes& codes) {
    Bytes row;
    PutLE16(row, uint16_t(codes.size()));
    Append(row, codes);
    return row;
}

Bytes EncodeRleRowsForTest(const uint8_t* pixels, int32_t width, int32_t height, uint8_t transparent) {
    Bytes out;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(width);
        Bytes codes;
        Bytes literal;
        // Pending literal pixels are emitted in chunks of at most 64, each chunk after its own
        // code.
        auto flushLiteral = [&] {
            for (size_t i = 0; i < literal.size(); i += 64) {
                size_t n = std::min<size_t>(64, literal.size() - i);
                codes.push_back(uint8_t((n - 1) << 2));
                codes.insert(codes.end(), literal.begin() + i, literal.begin() + i + n);
            }
            literal.clear();
        };
        bool opaque = false;
        int32_t x = 0;
        while (x < width) {
            int32_t run = 1;
            while (x + run < width && row[x + run] == row[x]) ++run;
            if (row[x] == transparent) {
                flushLiteral();
                // Transparent stretches are split into codes of at most 127, e.g. 300 gives 127,
                // 127 and 46. Pending literals are flushed first to keep the pixel order.
                for (int32_t left = run; left > 0; left -= 127)
                    codes.push_back(uint8_t(std::min(left, 127) << 1 | 1));
            } else if (run >= 4) {
                opaque = true;
                flushLiteral();
                // A run of 130 gives codes of 64, 64 and 2: the remainder stays a run code even
                // below four pixels.
                for (int32_t left = run; left > 0; left -= 64) {
                    codes.push_back(uint8_t((std::min(left, 64) - 1) << 2 | 2));
                    codes.push_back(row[x]);
                }
            } else {
                opaque = true;
                // Runs of 1 to 3 opaque pixels join the pending literal.
                literal.insert(literal.end(), row + x, row + x + run);
            }
            x += run;
        }
        flushLiteral();
        // With transparent 0, the row 5 5 0 7 gives 06 00 04 05 05 03 00 07: the count word, then
        // the codes. A row with no opaque pixel becomes just a count of 0.
        Append(out, RleRow(opaque ? codes : Bytes{}));
    }
    return out;
}

Bytes EncodeMaskCopyRowsForTest(const uint8_t* mask, int32_t width, int32_t height) {
    Bytes out;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = mask + static_cast<ptrdiff_t>(y) * width;
        Bytes codes;
        bool copies = false;
        for (int32_t x = 0; x < width;) {
            const bool copy = row[x] != 0;
            int32_t n = 1;
            while (x + n < width && n < 127 && (row[x + n] != 0) == copy) ++n;
            codes.push_back(uint8_t((n << 1) | (copy ? 0 : 1)));
            copies |= copy;
            x += n;
        }
        Append(out, RleRow(copies ? codes : Bytes{}));
    }
    return out;
}

Bytes MakeWizFile(WizFileKind kind) {
    WizStateSpec raw;
    raw.compression = 0;
    raw.width = 3;
    raw.height = 2;
    raw.data = {1, 2, 3, 4, 5, 6};
    const Bytes image = MakeWizImage(raw);
    switch (kind) {
        case WizFileKind::kImage:
            return image;
        case WizFileKind::kMulti: {
            WizStateSpec second = raw;
            second.width = 1;
            second.height = 1;
            second.data = {9};
            return MakeMultiWizImage({}, {raw, second});
        }
        case WizFileKind::kSound:
            return MakeDigiSound(DigiSound{});
        case WizFileKind::kCutInHeader:
            return Bytes(image.begin(), image.begin() + 6);
        case WizFileKind::kSizeBelowBlock: {
            Bytes b = image;
            // Bytes 4 to 7 become 00 00 00 04.
            b[4] = b[5] = b[6] = 0;
            b[7] = 4;
            return b;
        }
        case WizFileKind::kCutInData:
            return Bytes(image.begin(), image.end() - 1);
        case WizFileKind::kHugeSize: {
            Bytes b = image;
            b[4] = b[5] = b[6] = 0xFF;
            b[7] = 0xF0;
            return b;
        }
    }
    return {};
}

WizStateSpec RleWizState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, uint8_t transparent) {
    WizStateSpec s;
    s.compression = 1;
    s.width = w;
    s.height = h;
    // pixels must hold at least w * h bytes, which the encoder reads row by row.
    s.data = EncodeRleRowsForTest(pixels.data(), int32_t(w), int32_t(h), transparent);
    return s;
}

WizStateSpec RawWizState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
    WizStateSpec s;
    s.compression = 0;
    s.width = w;
    s.height = h;
    s.data = Bytes(pixels.begin(), pixels.end());
    return s;
}

WizStateSpec WizState(uint32_t compression, uint32_t w, uint32_t h, Bytes data) {
    WizStateSpec s;
    s.compression = compression;
    s.width = w;
    s.height = h;
    s.data = std::move(data);
    return s;
}

Bytes TestMixingTable() {
    Bytes t(65536);
    // Entry i mixes its high and low bytes as high * 7 + low * 3 mod 256. For example, 0x0102
    // gives 13, and an equal pair a gives 10a mod 256.
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t((i >> 8) * 7 + (i & 0xFF) * 3);
    return t;
}

}  // namespace testkit
