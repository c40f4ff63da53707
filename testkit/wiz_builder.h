// Writes images ("AWIZ") the way the format describes them, for tests and
// benchmarks: one state, or a "MULT" with shared "DEFA" blocks and an image
// mixing table; and run-length rows from a plain encoder of the row format,
// independent of the interpreter's own capture encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

struct WizStateSpec {
    uint32_t compression = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes data{};  // "WIZD" payload; no "WIZD" when noData
    bool noData = false;
    bool noHeader = false;                 // leave out "WIZH"
    Bytes palette{};                       // 768 bytes for "RGBS", or none
    std::optional<uint32_t> remapStamp{};  // "RMAP" with this stamp and remap (identity when empty)
    Bytes remap{};
    std::optional<std::pair<int32_t, int32_t>> spot{};  // "SPOT"
    bool opaque = false;                                // "TRNS"
};

// The state's blocks in the order "WIZH", "RGBS", "RMAP", "SPOT", "TRNS", "WIZD".
std::vector<Bytes> WizStateBlocks(const WizStateSpec& state);
// An "AWIZ" of one state, with an "XMAP" (65536 bytes) when xmap is given.
Bytes MakeWizImage(const WizStateSpec& state, const Bytes& xmap = {});
// A "MULT" image: "DEFA" holding defaults (left out when empty), a "WRAP"
// whose entry n is an "AWIZ" holding state n's blocks, and an "XMAP".
Bytes MakeMultiWizImage(const std::vector<Bytes>& defaults, const std::vector<WizStateSpec>& states,
                        const Bytes& xmap = {});

// The codes of rows of random codes of every kind (without their count
// words): mostly short ones (the drawn forms that cost the most per pixel),
// now and then the longest of each kind and transparent codes of 0 pixels.
std::vector<Bytes> RandomRows(int rows, uint32_t seed);
// One run-length row: its count word, then the codes.
Bytes RleRow(const Bytes& codes);
// Run-length rows of a width x height bitmap: stretches of the transparent
// colour as transparent runs (at most 127), stretches of four or more equal
// pixels as colour runs (at most 64), the rest as literals (at most 64); a
// wholly transparent row is empty.
Bytes EncodeRleRowsForTest(const uint8_t* pixels, int32_t width, int32_t height, uint8_t transparent);
// A run-length state (compression 1) of the w x h pixels, the transparent
// colour left out, and a raw state (compression 0) of them.
WizStateSpec RleWizState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, uint8_t transparent);
WizStateSpec RawWizState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h);
// A state of the given compression and size holding data as its "WIZD".
WizStateSpec WizState(uint32_t compression, uint32_t w, uint32_t h, Bytes data);
// A 65536-byte mixing table whose entries differ from both of their inputs
// for most pairs, so a draw through it shows it was used.
Bytes TestMixingTable();
// Mask-copy rows (compression 7) of a width x height mask, nonzero = copy:
// per row its count word, then codes of up to 127 pixels, (n << 1) | 1 for a
// stretch to skip and n << 1 for one to copy; a row with nothing to copy is
// empty.
Bytes EncodeMaskCopyRowsForTest(const uint8_t* mask, int32_t width, int32_t height);

// One entry of a composite state's list (compression 4): each field is
// written only when given, and the entry flags say which are there (0x1
// condition, 0x2 state, 0x4 x and y, 0x10 draw flags, 0x20 value).
struct WizCompositeEntry {
    std::optional<uint32_t> condition{};  // top two bits the test, low 30 the mask
    std::optional<uint16_t> state{};
    std::optional<std::pair<int16_t, int16_t>> at{};
    std::optional<uint32_t> flags{};
    std::optional<uint32_t> value{};
    std::optional<uint16_t> length{};  // the length word as written, else the fields' bytes
};
// The list: its count (the entries' number unless given), then per entry
// its length word, the entry flags and the given fields in order.
Bytes WizCompositeList(const std::vector<WizCompositeEntry>& entries, std::optional<uint16_t> count = {});
// A composite state of the given size holding the list as its "WIZD".
WizStateSpec CompositeWizState(uint32_t w, uint32_t h, const std::vector<WizCompositeEntry>& entries);
// The "NEST" of an image's composites: a "MULT" of the sub-images (as
// MakeMultiWizImage, without "XMAP"), with multChildren added to the MULT
// after its "WRAP" (the "NEST" of sub-images that are composites).
Bytes MakeWizNest(const std::vector<WizStateSpec>& subImages, const std::vector<Bytes>& defaults = {},
                  const std::vector<Bytes>& multChildren = {});
// A whole ".WIZ" file: an "AWIZ" holding the one state's blocks, or for
// several states (or defaults) a "MULT"; topChildren (a "NEST") are added
// to the top-level block after them.
Bytes MakeWizFileImage(const std::vector<WizStateSpec>& states, const std::vector<Bytes>& defaults = {},
                       const std::vector<Bytes>& topChildren = {});

// Files that scripts load into images and that saves write: the image's
// bytes as they stand, unmasked.
enum class WizFileKind {
    kImage,           // an "AWIZ" of one raw 3 x 2 state
    kMulti,           // a "MULT" of two states
    kSound,           // a "DIGI" sound: no image
    kCutInHeader,     // the "AWIZ" tag and two bytes of its size
    kSizeBelowBlock,  // an "AWIZ" whose size (4) is smaller than a block header
    kCutInData,       // the image without its last byte: the size claims more than the file
    kHugeSize,        // a size of 0xFFFFFFF0
};
Bytes MakeWizFile(WizFileKind kind);

}  // namespace testkit
