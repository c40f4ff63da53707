// Writes the checked-in seed corpora of the fuzz targets:
//
//   write_fuzz_seeds <folder>
//
// writes <folder>/<target>/<seed> for every target in fuzz/ (each target's
// folder is emptied first). Every seed is made with the test kit's builders
// and laid out the way the target's LLVMFuzzerTestOneInput cuts its input
// (parameter bytes, selector-and-length records, patches of a good file),
// so that each one is a valid or nearly valid case that reaches deep into
// its parser. Run it from the source folder as
// `build/<folder>/write_fuzz_seeds fuzz/corpus`.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_order.h"
#include "net/companion/net_wire.h"
#include "core/time_base.h"
#include "engine/save_file.h"
#include "engine/save_state.h"
#include "gfx/wiz_command.h"
#include "script/array_package.h"
#include "script/arrays.h"
#include "script/opcodes.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/dialog_resources.h"
#include "testkit/aux_encoders.h"
#include "testkit/block_writer.h"
#include "testkit/box_set.h"
#include "testkit/busy_game.h"
#include "testkit/cel_encoders.h"
#include "testkit/charset_builder.h"
#include "testkit/clip_writer.h"
#include "testkit/costume_builder.h"
#include "testkit/fake_clock.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/game_state.h"
#include "testkit/pcx_reader.h"
#include "testkit/picture_writers.h"
#include "testkit/script_assembler.h"
#include "testkit/small_game.h"
#include "testkit/sound_builder.h"
#include "testkit/speech_music_builder.h"
#include "testkit/strip_encoders.h"
#include "testkit/test_env.h"
#include "testkit/token_assembler.h"
#include "testkit/wave_encoders.h"
#include "testkit/wiz_builder.h"

namespace {

using testkit::Append;
using testkit::Bytes;
using testkit::MakeBlock;
using testkit::MakeContainer;

// One corpus file: WriteSeeds writes `bytes` unchanged to `<folder>/<target>/<name>`, so each name
// must be unique within its target and a valid file name. It refuses any seed over 64 KB.
struct Seed {
    std::string name;
    Bytes bytes;
};
using Seeds = std::vector<Seed>;

// ---- Byte helpers ------------------------------------------------------------

Bytes Cat(std::initializer_list<Bytes> parts) {
    // Joins the parts in the order given, through testkit::Append. An empty list gives empty
    // Bytes. For example, Cat({{1}, {2, 3}}) gives {1, 2, 3}.
    Bytes out;
    for (const Bytes& p : parts) Append(out, p);
    return out;
}

// The int is truncated to 16 bits before testkit::PutLE16 writes it, so negative values wrap:
// Le16(-300) writes the 16-bit value 65236.
Bytes Le16(int v) {
    Bytes b;
    testkit::PutLE16(b, static_cast<uint16_t>(v));
    return b;
}

// Takes int64_t so that callers can pass both unsigned constants such as 0x80000000u and negative
// offsets. Only the low 32 bits survive the cast, so Le32(-5) writes 0xFFFFFFFB.
Bytes Le32(int64_t v) {
    Bytes b;
    testkit::PutLE32(b, static_cast<uint32_t>(v));
    return b;
}

// Copies the characters with no terminating zero. Any '\0' characters inside `s` are kept, which
// Arguments relies on to separate its parts.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A block's payload (the bytes after its 8-byte header).
Bytes Payload(const Bytes& block) {
    // Only the length is checked. The size field in the header is not compared with the vector's
    // length, so a header-only block of 8 bytes gives an empty payload rather than an error.
    if (block.size() < 8) throw std::logic_error("not a block");
    return Bytes(block.begin() + 8, block.end());
}

// The children of a container block: tag and whole block.
std::vector<std::pair<std::string, Bytes>> Children(const Bytes& container) {
    std::vector<std::pair<std::string, Bytes>> out;
    // Starts past the container's own 8-byte header. A container that is only a header therefore
    // yields no children.
    size_t at = 8;
    // Stops when fewer than 8 bytes remain, so trailing bytes too short to be a header are dropped
    // silently instead of being reported.
    while (at + 8 <= container.size()) {
        // The child's size is the big-endian word at bytes 4..7 of its header and counts the
        // header itself. A child holding a 4-byte payload therefore reads 12.
        const uint32_t size = ReadBigEndianLong(container.data() + at + 4);
        // A size under 8 would never move `at` past the header (0 would loop forever), and a size
        // running past the end would slice outside the buffer. Both throw instead of returning a
        // partial list.
        if (size < 8 || at + size > container.size()) throw std::logic_error("bad child block");
        // Each entry keeps the 4-character tag and the whole block, header included, so that
        // callers can pass the block straight to Payload.
        out.emplace_back(std::string(container.begin() + static_cast<long>(at),
                                     container.begin() + static_cast<long>(at) + 4),
                         Bytes(container.begin() + static_cast<long>(at),
                               container.begin() + static_cast<long>(at + size)));
        // Children lie back to back: with blocks of 12 and 20 bytes, the first sits at 8, the
        // second at 20, and the loop ends at 40.
        at += size;
    }
    // Children come back in file order, and duplicate tags each get their own entry. ChildPayload
    // and RecordsOfChildren depend on that order.
    return out;
}

// The payload of the first child with the tag.
Bytes ChildPayload(const Bytes& container, const std::string& tag) {
    // Only the first child with a matching tag counts; later ones are never looked at. The throw
    // below fires only when no child matches.
    for (const auto& [t, block] : Children(container))
        if (t == tag) return Payload(block);
    throw std::logic_error("no child " + tag);
}

// Selector-and-length records: per record its selector byte, the payload's
// length byte and the payload (at most 255 bytes).
struct Record {
    // Written as a single byte by Records, so selectors above 255 wrap.
    int selector;
    Bytes payload;
};

// Each record costs two bytes plus its payload: {0, {1, 2, 3}} becomes 00 03 01 02 03. An empty
// list gives empty Bytes.
Bytes Records(const std::vector<Record>& records) {
    Bytes out;
    for (const Record& r : records) {
        // The length has only one byte, so a longer payload cannot be expressed. Building the seed
        // fails here rather than writing a length that disagrees with the payload.
        if (r.payload.size() > 255) throw std::logic_error("record payload over 255 bytes");
        out.push_back(static_cast<uint8_t>(r.selector));
        out.push_back(static_cast<uint8_t>(r.payload.size()));
        Append(out, r.payload);
    }
    return out;
}

// The children of a container as records for fuzzkit::BlocksFromBytes with
// the given tag list (children whose tag is not in it are left out).
Bytes RecordsOfChildren(const Bytes& container, const std::vector<std::string>& tags) {
    // Each kept child's selector is the index of its tag in `tags`. With kChoreTags, an "AKSF"
    // child becomes selector 2. Records keep the container's order, and a repeated tag gives
    // repeated records.
    std::vector<Record> records;
    for (const auto& [tag, block] : Children(container)) {
        const auto it = std::find(tags.begin(), tags.end(), tag);
        // Children whose tags are missing from the list produce no record at all, not an empty
        // one, so the record count can be smaller than the child count.
        if (it == tags.end()) continue;
        records.push_back({static_cast<int>(it - tags.begin()), Payload(block)});
    }
    return Records(records);
}

// The input of fuzzkit::PatchedOrWhole: bytes written over the good file at
// offset.
Bytes Patch(uint32_t offset, const Bytes& bytes) {
    // Four offset bytes followed by the replacement bytes. For example, Patch(10, {1, 2}) is
    // Le32(10) then 1, 2, six bytes in all.
    return Cat({Le32(offset), bytes});
}

// The input of fuzzkit::PatchedOrWhole that is the whole file.
Bytes Whole(const Bytes& file) {
    // The same four-byte header as Patch, but with the fixed word 0x80000000 followed by the
    // entire file.
    return Cat({Le32(0x80000000u), file});
}

// fuzzkit::ImageFromBytes's input, block by block.
class ImageBytes {
public:
    // Selector 0: the compression byte, then width and height as 16-bit values, six bytes in all.
    // Each method returns *this so that calls chain in the order the blocks must appear.
    ImageBytes& Header(int compression, int width, int height) {
        out_.push_back(0);
        out_.push_back(static_cast<uint8_t>(compression));
        Append(out_, Le16(width));
        Append(out_, Le16(height));
        return *this;
    }
    // Selector 1 with a 16-bit length taken from data.size() through Le16, so only the low 16 bits
    // of the size are recorded. Every data block built here is far smaller than that.
    ImageBytes& Data(const Bytes& data) {
        out_.push_back(1);
        Append(out_, Le16(static_cast<int>(data.size())));
        Append(out_, data);
        return *this;
    }
    // Palette, Remap and MixingTable each add a two-byte record through Two: their selector (2, 3
    // or 6) and one seed byte.
    ImageBytes& Palette(uint8_t seed) { return Two(2, seed); }
    ImageBytes& Remap(uint8_t seed) { return Two(3, seed); }
    // Selector 4 followed by x and y as 32-bit values, nine bytes in all.
    ImageBytes& Spot(int32_t x, int32_t y) {
        out_.push_back(4);
        Append(out_, Le32(x));
        Append(out_, Le32(y));
        return *this;
    }
    // Opaque (5) and NextState (7) are single selector bytes with no arguments.
    ImageBytes& Opaque() {
        out_.push_back(5);
        return *this;
    }
    ImageBytes& MixingTable(uint8_t seed) { return Two(6, seed); }
    ImageBytes& NextState() {
        out_.push_back(7);
        return *this;
    }
    // Returns a reference into this object. Callers copy it at once (Cat, MakeImage), so it must
    // not outlive the builder.
    const Bytes& Finish() const { return out_; }

private:
    // Shared by the three one-argument blocks: the selector byte, then the seed byte.
    ImageBytes& Two(uint8_t selector, uint8_t seed) {
        out_.push_back(selector);
        out_.push_back(seed);
        return *this;
    }
    // The accumulated input. It is only ever appended to; no block is rewritten after it is added.
    Bytes out_;
};

// Pixels of a w x h picture with a few shapes on a background colour.
std::vector<uint8_t> Picture(int w, int h, uint8_t background = 0) {
    // Starts as w * h bytes of the background colour, in row-major order.
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, background);
    // Two layers are drawn in turn. A colour-7 rectangle covers the middle half in each direction,
    // then the diagonal x == y takes colours 20..24. Because the diagonal is written second, it
    // wins inside the rectangle. For an 8 x 8 picture the rectangle is x, y in 2..5, and pixel (3,
    // 3) is 20 + 3 = 23.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With w or h below 4, w / 4 and 3 * w / 4 can coincide, leaving no rectangle and only
            // the diagonal.
            if (x >= w / 4 && x < 3 * w / 4 && y >= h / 4 && y < 3 * h / 4) p[y * w + x] = 7;
            // x % 5 cycles the diagonal through 20..24, so a picture at least five pixels square
            // uses all five.
            if (x == y) p[y * w + x] = static_cast<uint8_t>(20 + x % 5);
        }
    return p;
}

// The picture's background is the transparent colour itself, so every background run is encoded as
// transparent. Only the rectangle and the diagonal become coloured runs.
Bytes RleRows(int w, int h, uint8_t transparent = 0) {
    const std::vector<uint8_t> p = Picture(w, h, transparent);
    return testkit::EncodeRleRowsForTest(p.data(), w, h, transparent);
}

// Background colour 3, so the raw image has no pixel of the default transparent colour 0 outside
// whatever the diagonal draws.
Bytes RawPixels(int w, int h) {
    const std::vector<uint8_t> p = Picture(w, h, 3);
    return Bytes(p.begin(), p.end());
}

// Background 0 for the mask-copy rows, so only the rectangle and the diagonal are nonzero.
Bytes MaskRows(int w, int h) {
    const std::vector<uint8_t> p = Picture(w, h, 0);
    return testkit::EncodeMaskCopyRowsForTest(p.data(), w, h);
}

// Writes the low byte, then the high byte, into bytes that already exist. `b` must already hold at
// + 2 bytes, because operator[] does no bounds check. For example, Put16(q, 8, -12) stores 0xF4,
// 0xFF.
void Put16(Bytes& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Writes four bytes, least significant first, through an unsigned 64-bit copy so that negative
// values shift cleanly. `b` must already hold at + 4 bytes.
void Put32(Bytes& b, size_t at, int64_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// ---- anim_tokens ---------------------------------------------------------------
// A header (first mode, run start and length, frame table offset and count,
// talking flags), the 27 actor variables, 8 bytes of "AKFO", then "AKSQ".

// firstMode picks the first of the modes 2, 3, 6, 7 and 8 that the target
// runs in turn: 0 starts with the loop mode, 2 with the script mode (the
// modes that move by cels misread a stream of control tokens).
struct AnimSeed {
    // One of the mode numbers from the comment above; AnimInput writes it unchanged as the first
    // byte.
    uint8_t firstMode = 0;
    uint8_t frameOffset = 0;
    uint8_t frameCount = 0;
    bool talking = false;
    bool someoneTalking = false;
    // Pairs of (variable index, value). The index must be below 27, because AnimInput writes into
    // a 27-byte array with operator[]. Negative values become their byte pattern, so -2 is stored
    // as 254.
    std::vector<std::pair<int, int8_t>> vars{};
};

Bytes AnimInput(const AnimSeed& s, const testkit::TokenAssembler& t, Bytes akfo = {}) {
    // The token stream is finished first, because its length goes into the header ahead of it.
    const Bytes aksq = t.Finish();
    // Header: mode, then the run start as a 16-bit 0, then the run length (the whole token stream,
    // from the next step), frame-table offset and count, and the two talking flags. That is 9
    // bytes, followed by 27 variable bytes and 8 frame-table bytes, so the tokens begin at byte
    // 44.
    Bytes out{s.firstMode};
    // The run always starts at offset 0, so every seed plays its stream from the beginning.
    Append(out, Le16(0));
    Append(out, Le16(static_cast<int>(aksq.size())));
    out.push_back(s.frameOffset);
    out.push_back(s.frameCount);
    out.push_back(s.talking ? 1 : 0);
    out.push_back(s.someoneTalking ? 1 : 0);
    // Variables not named in s.vars stay 0.
    Bytes vars(27, 0);
    for (const auto& [v, value] : s.vars) vars[static_cast<size_t>(v)] = static_cast<uint8_t>(value);
    Append(out, vars);
    // Pads a shorter frame table with zeros, or cuts a longer one, to exactly 8 bytes. Without a
    // table the 8 bytes are all zero.
    akfo.resize(8, 0);
    Append(out, akfo);
    Append(out, aksq);
    return out;
}

// Each block uses its own TokenAssembler, so a label name such as "start" is resolved only within
// its own stream.
Seeds AnimTokensSeeds() {
    Seeds seeds;
    {
        testkit::TokenAssembler t;
        // A plain run of cels played in the loop mode (firstMode 0). It includes the larger cel
        // numbers 300 and 4095.
        t.Label("start").Cel(1).Cel(2).Cel(300).Token(0xC060).Cel(3).Token(0xC061).Cel(4095);
        t.Token(0xC030, "start");
        // Designated initialisers leave every other AnimSeed field at its default, here no
        // variables and no frame table.
        seeds.push_back({"loop_of_cels", AnimInput({.firstMode = 0}, t)});
    }
    {
        testkit::TokenAssembler t;
        // Played in the script mode (firstMode 2), with variables 1..4 preset to 1, 4, -2 and 2 so
        // that the tokens reading them see nonzero values.
        t.Label("start").Token(0xC010, 1, 3).Token(0xC040, 1, 5).Token(0xC042, 3).Token(0xC044, 1);
        t.Token(0xC045, 3, 1).Token(0xC046, 1, 6).Token(0xC047, 4).Token(0xC048, 1, 8).Cel(1);
        t.Token(0xC015, 2).Token(0xC016, "a", 4).Cel(2).Label("a").Token(0xC017, "b", 4).Cel(3);
        t.Label("b").Token(0xC018, "start", 2).Token(0xC019, "c", 2).Cel(4).Label("c");
        // Six consecutive token codes, 0xC070 up to 0xC075, each taking the "start" label and two
        // 1s, each followed by its own cel 5..10.
        for (int k = 0; k < 6; ++k) t.Token(static_cast<uint16_t>(0xC070 + k), "start", 1, 1).Cel(5 + k);
        t.Token(0xC031, "start", 4).Cel(12).Token(0xC030, "start");
        seeds.push_back({"variables_and_jumps",
                         AnimInput({.firstMode = 2, .vars = {{1, 1}, {2, 4}, {3, -2}, {4, 2}}}, t)});
    }
    {
        testkit::TokenAssembler t;
        t.Label("start").Cel(1);
        // Six consecutive codes, 0xC090..0xC095, each with arguments 1, 0, each followed by a cel
        // 2..7. 0xC090 then appears once more with other arguments.
        for (int k = 0; k < 6; ++k) t.Token(static_cast<uint16_t>(0xC090 + k), 1, 0).Cel(2 + k);
        t.Token(0xC090, 5, 2).Token(0xC08E, 7).Cel(200).Token(0xC047, 4);
        // Multi-cel tokens, plain and moved, each listing (x, y, cel) triples. Per the comment
        // above, only the script mode reads these, which is why firstMode is 2.
        t.MultiCel({{1, 2, 3}, {4, 5, 300}}).MovedMultiCel(1, 1, {{0, 0, 7}});
        t.ConditionalMultiCel(Bytes{0, 1}, {{0, 0, 1}, {10, 0, 2}});
        t.ConditionalMovedMultiCel(Bytes{1}, 5, 0, {{2, 2, 3}});
        t.Token(0xC010, 1, 3).Token(0xC09F).Token(0xC010, 9, 4).Cel(4).Token(0xC030, "start");
        seeds.push_back({"script_tests_and_multi_cels", AnimInput({.firstMode = 2, .vars = {{2, 4}}}, t)});
    }
    {
        testkit::TokenAssembler t;
        // One-argument and multi-argument tokens, including negative arguments. The talking flags
        // set below give the talk-dependent jumps a state to test.
        t.Label("start").Cel(1).Token(0xC080, 7).Token(0xC081, 2).Token(0xC082, -4, -4, 6).Token(0xC083, 4);
        t.Token(0xC084, 3, 2).Token(0xC085, 1, 0, 5).Token(0xC086).Token(0xC087, -5, 6).Token(0xC089);
        t.Token(0xC08A, 1).Token(0xC08B).Token(0xC08C).Token(0xC08D, 1).Token(0xC0A0, 2).Token(0xC0A3, 1);
        t.Cel(2).Token(0xC0A6, "rest", "start", "start").Cel(3).Label("rest").Cel(4);
        t.Token(0xC0A7, "start", "rest").Token(0xC0A1, "start").Token(0xC0A2, "rest");
        t.Token(0xC0A4, "start").Token(0xC0A5, "rest").Token(0xC050).Cel(5).Token(0xC030, "start");
        seeds.push_back(
            {"sounds_and_talking_jumps",
             AnimInput({.firstMode = 2, .talking = true, .someoneTalking = true, .vars = {{1, 2}}}, t)});
    }
    {
        testkit::TokenAssembler t;
        // Labels "a", "b" and "c" sit at successive cels, so each frame-table entry points
        // somewhere different.
        t.Label("start").Cel(1).Token(0xC088, 2).Cel(2).Label("a").Cel(3).Label("b").Cel(4);
        t.Label("c").Token(0xC001).Cel(5).Token(0xC030, "start");
        // The table lists four labels, matching frameCount 4 below, in the order a, b, c, start.
        const Bytes akfo = t.FrameTable({"a", "b", "c", "start"});
        seeds.push_back(
            {"computed_jump_by_frame_table",
             AnimInput({.firstMode = 2, .frameOffset = 0, .frameCount = 4, .vars = {{2, 1}}}, t, akfo)});
    }
    return seeds;
}

// ---- array_package ---------------------------------------------------------------
// Packages of arrays that the engine dims and fills here, and one written
// field by field with raw (unpacked) data.

// Records of the plug-in services target: a selector (0..8: rows 12, 13,
// 14, 15, 16, 17, 21, 22, 24) and the row's bytes; the first byte is how many
// values script 2 pushes.
Seeds PluginServicesSeeds() {
    // Bytes lead each seed: the first is how many values script 2 pushes (0, 1 and 3 appear
    // below), followed by records as described above.
    Seeds seeds;
    // One length byte, then the characters. "long_warning" uses 255 characters, the most one byte
    // can count.
    auto text = [](const std::string& t) {
        // Sized once and filled: gcc 12 at -O3 takes an insert after a
        // one-byte vector for a copy out of bounds.
        Bytes b(t.size() + 1);
        // Length byte, then the characters copied from index 1 on. An empty string gives the
        // single byte 0.
        b[0] = static_cast<uint8_t>(t.size());
        std::copy(t.begin(), t.end(), b.begin() + 1);
        return b;
    };
    // Thirty bytes running 10..39, the same for every call.
    auto values = [] {
        Bytes b;
        for (int i = 0; i < 30; ++i) b.push_back(static_cast<uint8_t>(10 + i));
        return b;
    };
    // Script (0: script 2, 1: script 3), count byte (count + 2), 30 values,
    // null-list byte.
    auto call = [&](uint8_t selector, uint8_t script, int count, bool nullList) {
        // Selector, script choice (0 for script 2, 1 for script 3), then the count byte.
        Bytes b{selector, script, static_cast<uint8_t>(count + 2)};
        Append(b, values());
        b.push_back(nullList ? 1 : 0);
        return b;
    };
    // Begins with the value count 0, then records with selectors 0, 1 and 2 carrying format text,
    // an empty text, and a final 32-bit 5.
    seeds.push_back({"warning_percents_then_error",
                     Cat({Bytes{0, 1, 1}, text("a%n%s%d"), Bytes{1, 0}, text(""), Bytes{0, 2}, text("x"),
                          Le32(5)})});
    seeds.push_back({"long_warning", Cat({Bytes{0, 1, 1}, text(std::string(255, 'y'))})});
    // Leading count 1, then five calls spread over both scripts and counts -1, 25, 3, 2 and 29.
    // The third call sets the null-list byte.
    seeds.push_back({"scripts_with_counts", Cat({Bytes{1}, call(2, 0, -1, false), call(3, 0, 25, false),
                                                 call(4, 0, 3, true), call(5, 1, 2, false),
                                                 call(3, 1, 29, false)})});
    seeds.push_back({"function_of_three_values", Cat({Bytes{3}, call(3, 0, 0, false), call(5, 0, 24, false)})});
    seeds.push_back({"strings", Cat({Bytes{0, 6, 0}, text("hello"), Bytes{7, 8, 0}, Bytes{7, 0, 0},
                                     Bytes{7, 3, 1}, Bytes{6, 1}, text(""), Bytes{7, 5, 0}})});
    {
        // Resets, then sizes a small game, so that DimArray has variables, array slots and heap to
        // allocate from.
        testkit::ResetGameState();
        testkit::SizeSmallGame({.variables = 16, .arrays = 8, .heapKb = 1024});
        // Variable 2 gets a long array with rows 0..2 and columns 0..3, both bounds inclusive.
        // WriteArray fills it with y * 100 + x, from 0 to 203.
        DimArray(2, kArrayLong, 0, 2, 0, 3);
        for (int y = 0; y <= 2; ++y)
            for (int x = 0; x <= 3; ++x) WriteArray(2, y, x, y * 100 + x);
        // The package is copied into Bytes before U32_PACKAGE_Destroy, so the seed does not point
        // into memory the destroy call releases.
        uint8_t* package = U32_PackageArray(ReadVariable(2));
        const Bytes bytes(package, package + U32_PACKAGE_GetSize(package));
        U32_PACKAGE_Destroy(package);
        // Resets again, so the seeds built after this one start from a clean game state.
        testkit::ResetGameState();
        // Held as a std::string so that substr can cut it. The second record is the package's
        // first 16 bytes only, a truncated package.
        const std::string whole(bytes.begin(), bytes.end());
        // Records with selector 8 in turn: the whole package, its first 16 bytes, a "PACK" tag
        // followed by four 0xFF bytes, and an empty text.
        seeds.push_back({"packages", Cat({Bytes{0, 8}, text(whole), Bytes{8}, text(whole.substr(0, 16)), Bytes{8},
                                          text("PACK\xff\xff\xff\xff"), Bytes{8}, text("")})});
    }
    return seeds;
}

Seeds ArrayPackageSeeds() {
    // Every `packed` seed reuses variable 2. UndimArray at the end of each call frees it, so the
    // next call can dim it again with another type and other bounds.
    Seeds seeds;
    testkit::ResetGameState();
    testkit::SizeSmallGame({.variables = 16, .arrays = 8, .heapKb = 1024});
    // Bounds are inclusive on both ends. value(y, x) fills every element before packaging, and the
    // packed bytes are both stored as a seed and returned for reuse.
    auto packed = [&](const std::string& name, int type, int y0, int y1, int x0, int x1,
                      const std::function<int32_t(int, int)>& value) {
        // The same variable serves every call; this only works because of the UndimArray further
        // down.
        constexpr int kVar = 2;
        DimArray(kVar, type, y0, y1, x0, x1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) WriteArray(kVar, y, x, value(y, x));
        uint8_t* package = U32_PackageArray(ReadVariable(kVar));
        const Bytes bytes(package, package + U32_PACKAGE_GetSize(package));
        U32_PACKAGE_Destroy(package);
        // Pushed in call order, so seeds.front() is the byte-rows package, which the truncated
        // seed below depends on.
        seeds.push_back({name, bytes});
        UndimArray(kVar);
        return bytes;
    };
    // Row 1 is all zeros, giving the zero runs. Rows 0 and 2 hold 16 * y + x + 1, that is 1..4 and
    // 33..36.
    packed("byte_rows_with_zero_runs", kArrayByte, 0, 2, 0, 3,
           [](int y, int x) { return y == 1 ? 0 : 16 * y + x + 1; });
    // Two rows of 64 longs in which every byte of the value is x, so x = 63 gives 0x3F3F3F3F.
    packed("long_wide_row", kArrayLong, 0, 1, 0, 63, [](int, int x) { return x * 0x01010101; });
    // Rows 2..5 and columns 1..8 exercise nonzero lower bounds. Values run from (2 - 8) * 1000 =
    // -6000 to (5 - 1) * 1000 = 4000, both within a 16-bit word.
    packed("word_offset_bounds", kArrayWord, 2, 5, 1, 8, [](int y, int x) { return (y - x) * 1000; });
    // The literal has 11 characters and the row has 12 columns, so x % 11 wraps the last column
    // back to 'h'.
    packed("char_text", kArrayChar, 0, 0, 0, 11, [](int, int x) { return "hello world"[x % 11]; });
    // & 15 keeps every value a nibble: x = 5, y = 7 gives 35 & 15 = 3.
    const Bytes nibbles =
        packed("nibble_grid", kArrayNibble, 0, 7, 0, 7, [](int y, int x) { return (x * y) & 15; });
    // The nibble grid's array glob again, stored raw.
    {
        const Bytes data = [&] {
            // The byte count is the 32-bit value at offset 16 of the packed nibble grid. The
            // lambda copies exactly that many bytes out of the array glob.
            const uint32_t length = ReadLE32(nibbles.data() + 16);
            Bytes out(length);
            // Unpacked through the engine, then written unpacked.
            const int32_t handle = UnpackageArrayBytes(nibbles.data(), nibbles.size());
            const uint8_t* glob = GetGlobAddr(kGlobArray, ArrayNumberOf(handle));
            std::memcpy(out.data(), glob, length);
            return out;
        }();
        // The INFO payload is the data size followed by a zero word.
        const Bytes info = Cat({Le32(static_cast<int64_t>(data.size())), Le32(0)});
        // Hand-built as a PACK container of INFO and DATA blocks, not made by U32_PackageArray.
        seeds.push_back(
            {"raw_nibble_grid", MakeContainer("PACK", {MakeBlock("INFO", info), MakeBlock("DATA", data)})});
    }
    // The packed data of the byte rows one byte short: a fatal report.
    {
        // seeds.front() is the byte-rows package, because it was pushed first.
        Bytes cut = seeds.front().bytes;
        cut.pop_back();
        // The big-endian size at bytes 4..7 is rewritten to the new length, so the outer block
        // still matches the bytes present.
        WriteBigEndianLong(cut.data() + 4, static_cast<uint32_t>(cut.size()));
        // The big-endian word at byte 28 is lowered by one, so it agrees with the removed byte as
        // well. The cut is then visible only inside the packed data.
        WriteBigEndianLong(cut.data() + 28, ReadBigEndianLong(cut.data() + 28) - 1);
        seeds.push_back({"data_one_byte_short", cut});
    }
    // Clears the arrays dimmed here, so later generators do not inherit them.
    testkit::ResetGameState();
    return seeds;
}

// ---- aux_frames ------------------------------------------------------------------
// First byte: the form (0: "AUXD" children as records, 1: a frame file
// named by "DISP", 2: the streams of an "LZSS" in that file) and the actor's
// x ((byte >> 2) * 4 - 32); the actor's y is size % 600 - 60.

Bytes AxfdPayload(int codec, int x, int y, int w, int h, const Bytes& codes) {
    // Five 16-bit fields (codec, x, y, width, height) followed by the frame's codes, 10 bytes of
    // header in all.
    Bytes p;
    for (int v : {codec, x, y, w, h}) Append(p, Le16(v));
    Append(p, codes);
    return p;
}

// Four 16-bit edges in the order left, top, right, bottom.
Bytes RectPayload(int left, int top, int right, int bottom) {
    return Cat({Le16(left), Le16(top), Le16(right), Le16(bottom)});
}

// A 16-bit rectangle count, then 8 bytes per rectangle, so two rectangles give 18 bytes.
Bytes AxurPayload(const std::vector<std::array<int, 4>>& rects) {
    Bytes p = Le16(static_cast<int>(rects.size()));
    for (const auto& r : rects) Append(p, RectPayload(r[0], r[1], r[2], r[3]));
    return p;
}

// Six rows of 12 codes. Columns 0 and 1 are skipped, background runs to column 4 + y % 3, and the
// rest take colour 40 + x. Row 0 is background in 2..4 and colours 45..51 in 5..11; row 2 is
// background in 2..6.
Bytes BackgroundRowsCodes() {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < 6; ++y) {
        std::vector<int> row;
        for (int x = 0; x < 12; ++x)
            row.push_back(x < 2 ? testkit::kAuxSkip : x < 5 + y % 3 ? testkit::kAuxBackground : 40 + x);
        rows.push_back(row);
    }
    return testkit::EncodeAuxBackgroundRows(rows);
}

// Full 640-pixel rows, skipped except for columns 100..139. Columns 100..109 take 64 + r % 32,
// columns 110..119 take 200, and columns 120..139 take 66, against a 32-entry colour table holding
// 64..95.
Bytes Colours32Codes(int rows) {
    std::vector<int> pixels(static_cast<size_t>(640) * rows, testkit::kAuxSkip);
    Bytes colours(32, 0);
    for (int i = 0; i < 32; ++i) colours[i] = static_cast<uint8_t>(64 + i);
    for (int r = 0; r < rows; ++r)
        for (int x = 100; x < 140; ++x)
            pixels[static_cast<size_t>(r) * 640 + x] = x < 110 ? 64 + r % 32 : x < 120 ? 200 : 66;
    return testkit::EncodeAuxRle32(pixels, colours);
}

// A whole 640 x 480 screen of skip codes, except for rows 200..209 and columns 300..339:
// background in 300..309, colour 101 in 310..319, colour 9 in 320..339. The colour table is
// 100..131.
Bytes DeltaCodes() {
    std::vector<int> pixels(static_cast<size_t>(640) * 480, testkit::kAuxSkip);
    Bytes colours(32, 0);
    for (int i = 0; i < 32; ++i) colours[i] = static_cast<uint8_t>(100 + i);
    for (int y = 200; y < 210; ++y)
        for (int x = 300; x < 340; ++x)
            pixels[static_cast<size_t>(y) * 640 + x] = x < 310 ? testkit::kAuxBackground : x < 320 ? 101 : 9;
    return testkit::EncodeAuxDelta(pixels, colours);
}

// The same 32 colours, 100..131, as DeltaCodes' table. The CLRS block and the delta frame it
// travels with therefore agree.
Bytes ClrsPayload() {
    Bytes c(32);
    for (int i = 0; i < 32; ++i) c[i] = static_cast<uint8_t>(100 + i);
    return c;
}

// Picks the frame's y field so that the frame lies at row 0 for an input
// of `size` bytes.
int RowZeroY(size_t size) {
    // The actor's y is size % 600 - 60, and the result is its negation, so the two sum to 0. For
    // 700 bytes: 700 % 600 = 100, the actor's y is 40, and the field is -40.
    return -(static_cast<int>(size % 600) - 60);
}

Seeds AuxFramesSeeds() {
    // The leading byte of each seed selects the form (byte % 3) and the actor's x ((byte >> 2) * 4
    // - 32). For 33, 34 and 32 that x is 8 * 4 - 32 = 0 every time, while the forms are 0, 1 and
    // 2.
    Seeds seeds;
    // Form 0 (33 % 3 == 0), the actor at x 0: the children as records.
    seeds.push_back({"records_background_rows",
                     Cat({Bytes{33}, Records({{0, AxfdPayload(1, 2, 3, 12, 6, BackgroundRowsCodes())},
                                              {1, AxurPayload({{2, 3, 14, 9}, {0, 0, 4, 4}})},
                                              {2, RectPayload(2, 3, 14, 9)}})})});
    // A 640 x 2 colours-32 frame at y 40 with its update rectangle, plus a CLRS payload as
    // selector 3.
    seeds.push_back({"records_colours32_one_row",
                     Cat({Bytes{33}, Records({{0, AxfdPayload(32, 0, 40, 640, 2, Colours32Codes(2))},
                                              {1, AxurPayload({{100, 40, 140, 42}})},
                                              {3, ClrsPayload()}})})});
    // A colours-32 frame away from x 0: a fatal report.
    seeds.push_back({"records_colours32_off_left_edge",
                     Cat({Bytes{33}, Records({{0, AxfdPayload(32, 8, 40, 640, 1, Colours32Codes(1))}})})});
    // Form 1 (34): a frame file holding an "AUXF" with the delta frame over
    // the whole screen.
    {
        // Built twice, once with y 0 and once with the real y. Only the 16-bit y field changes
        // between the two.
        auto file = [](int y) {
            return MakeContainer("AUXF", {MakeBlock("AXFD", AxfdPayload(16, 0, y, 640, 480, DeltaCodes())),
                                          MakeBlock("CLRS", ClrsPayload()),
                                          MakeBlock("AXUR", AxurPayload({{300, 200, 340, 210}})),
                                          MakeBlock("AXER", RectPayload(300, 200, 340, 210))});
        };
        // The size is measured with y 0. Because y is a fixed-width field, file(RowZeroY(size))
        // has exactly the same length, so the y it is built with is the one that matches its size.
        const size_t size = 1 + file(0).size();
        seeds.push_back({"file_delta_full_screen", Cat({Bytes{34}, file(RowZeroY(size))})});
        const Bytes rows =
            MakeContainer("AUXF", {MakeBlock("AXFD", AxfdPayload(1, 10, 20, 12, 6, BackgroundRowsCodes())),
                                   MakeBlock("AXUR", AxurPayload({{10, 20, 22, 26}})),
                                   MakeBlock("AXER", RectPayload(10, 20, 22, 26))});
        // The background-rows frame at x 10, y 20, with its update and erase rectangles over the
        // same 12 x 6 area.
        seeds.push_back({"file_background_rows", Cat({Bytes{34}, rows})});
    }
    // Form 2 (32): the "LZSS" streams of a packed colours-32 frame, once as
    // literals and once with ring copies.
    {
        // Three 640-pixel rows at y 10; its size is the unpacked length handed to Build.
        const Bytes plain =
            MakeContainer("AUXF", {MakeBlock("AXFD", AxfdPayload(32, 0, 10, 640, 3, Colours32Codes(3))),
                                   MakeBlock("AXUR", AxurPayload({{100, 10, 140, 13}}))});
        // Keeps bytes 4..7 of the LZHD payload, followed by the DATA payload. ChildPayload throws
        // if either child is missing.
        auto streams = [](const Bytes& lzss) {
            const Bytes header = ChildPayload(lzss, "LZHD");
            return Cat({Bytes(header.begin() + 4, header.begin() + 8), ChildPayload(lzss, "DATA")});
        };
        // The LZSS writer is told the full unpacked size, so the stream it builds claims to expand
        // back to `plain`.
        const auto unpacked = static_cast<uint32_t>(plain.size());
        seeds.push_back({"lzss_literals",
                         Cat({Bytes{32}, streams(testkit::LzssWriter().Literals(plain).Build(unpacked))})});
        // A hand-driven writer: the first 24 bytes go out as literals, then a greedy search emits
        // copies or single literals until all of `plain` is covered.
        testkit::LzssWriter w;
        w.Literals(Bytes(plain.begin(), plain.begin() + 24));
        size_t done = 24;
        while (done < plain.size()) {
            // Copies of bytes already written where they repeat, else literals.
            size_t best = 0, from = 0;
            // Tries every earlier start and keeps the longest match. For equal lengths the
            // earliest start wins, because only a strictly longer match replaces `best`.
            for (size_t s = 0; s < done; ++s) {
                size_t n = 0;
                // Matches stop at 17 bytes, at the end of the input, and where the source would
                // reach bytes not yet written (s + n < done), so a copy never reads the bytes it
                // produces.
                while (n < 17 && done + n < plain.size() && s + n < done && plain[s + n] == plain[done + n])
                    ++n;
                if (n > best) best = n, from = s;
            }
            // A one-byte match is emitted as a literal instead of a copy, so every copy covers at
            // least two bytes.
            if (best >= 2) {
                // The source is passed as 1 + from. A match beginning at byte 5 that runs 6 bytes
                // becomes Copy(6, 6).
                w.Copy(static_cast<int>(1 + from), static_cast<int>(best));
                done += best;
            } else {
                w.Literal(plain[done++]);
            }
        }
        seeds.push_back({"lzss_ring_copies", Cat({Bytes{32}, streams(w.Build(unpacked))})});
    }
    return seeds;
}

// ---- block_finder ------------------------------------------------------------------
// The root's ID (4 bytes), then its payload.

Bytes RootInput(const Bytes& block) {
    // The root's 4-byte tag followed by its payload. The 4-byte size between them is dropped, so
    // the target sees the payload's length only from the input's length.
    return Cat({Bytes(block.begin(), block.begin() + 4), Payload(block)});
}

Seeds BlockFinderSeeds() {
    Seeds seeds;
    // State a is a 4 x 2 run-length image; state b is 3 x 2 raw pixels, all colour 5.
    const testkit::WizStateSpec a = testkit::WizState(1, 4, 2, RleRows(4, 2));
    const testkit::WizStateSpec b = testkit::RawWizState(std::vector<uint8_t>(6, 5), 3, 2);
    // A MULT holding a shared RGBS block and the states a, b, a. The repeated a gives two
    // identical states.
    seeds.push_back({"mult_three_states",
                     RootInput(testkit::MakeMultiWizImage({MakeBlock("RGBS", Bytes(48, 1))}, {a, b, a}))});
    // A WRAP of nested AAAA containers and a WIZH, beside a container tagged RGBS and a container
    // holding an empty WIZH. These are tags used as containers where the other seeds use leaves.
    seeds.push_back({"wrap_of_nested_blocks",
                     RootInput(MakeContainer(
                         "ROOT", {testkit::MakeWrap({MakeContainer("AAAA", {MakeBlock("AAAA", {1, 2})}),
                                                     MakeBlock("WIZH", Bytes(12, 0)), MakeBlock("AAAA")}),
                                  MakeContainer("RGBS", {MakeBlock("AAAA", {1})}),
                                  MakeContainer("AAAA", {MakeBlock("WIZH")})}))});
    // The nested search reads the leaf "WIZH" as children: a fatal report.
    seeds.push_back({"awiz_leaf_searched", RootInput(testkit::MakeWizImage(a))});
    // No shared defaults. The two states are a WIZH and an empty AAAA block.
    seeds.push_back(
        {"mult_without_defaults",
         RootInput(testkit::MakeMulti({}, {{MakeBlock("WIZH", Bytes(12, 0))}, {MakeBlock("AAAA")}}))});
    return seeds;
}

// ---- orbenlib_blocks ----------------------------------------------------------------
// The container's bytes as they stand, its size included.

Seeds OrbenlibBlocksSeeds() {
    Seeds seeds;
    // Shared RGBS defaults, then three states that override the palette, leave it, and add SPOT
    // blocks, including a two-byte RGBS.
    seeds.push_back({"mult_with_defaults",
                     testkit::MakeMulti({MakeBlock("RGBS", Bytes(12, 7))},
                                        {{MakeBlock("WIZH", Bytes(12, 0)), MakeBlock("RGBS", Bytes(6, 1))},
                                         {MakeBlock("WIZH", Bytes(12, 0))},
                                         {MakeBlock("SPOT", {1}), MakeBlock("RGBS", {2, 3})}})});
    // An empty RGBS block as the second state, with no defaults.
    seeds.push_back({"mult_without_defaults",
                     testkit::MakeMulti({}, {{MakeBlock("WIZH", Bytes(12, 0))}, {MakeBlock("RGBS")}})});
    // An RGBS container nested inside an AWIZ, and a WRAP holding an OFFS block.
    seeds.push_back({"awiz_of_nested_blocks",
                     MakeContainer("AWIZ", {MakeBlock("WIZH", Bytes(12, 0)),
                                            MakeContainer("RGBS", {MakeBlock("RGBS", {1})}),
                                            MakeContainer("WRAP", {MakeBlock("OFFS", Bytes(8, 0))})})});
    return seeds;
}

// ---- orbenlib_wiz ----------------------------------------------------------------
// Whole image files: plain, run-length, a MULT of both with a shared
// palette, a composite two levels deep, and a chain of composites in which
// every level's composite draws the next one's (as deep as the nesting cut).

Seeds OrbenlibWizSeeds() {
    using testkit::WizCompositeEntry;
    // An 8 x 5 image of 40 pixels. Every index divisible by 3 is 255, which the run-length state
    // below uses as its transparent colour. The rest are i * 11 truncated, so i = 25 gives 275 -
    // 256 = 19.
    std::vector<uint8_t> pixels(8 * 5);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 3 == 0 ? 255 : uint8_t(i * 11);
    const testkit::WizStateSpec raw = testkit::RawWizState(pixels, 8, 5);
    // The same pixels as `raw`, so the two encodings describe an identical picture.
    const testkit::WizStateSpec rle = testkit::RleWizState(pixels, 8, 5, 255);
    // A full 768-byte RGBS palette, shared by the states of the MULT seed.
    const Bytes palette = MakeBlock("RGBS", Bytes(768, 9));
    Seeds seeds;
    seeds.push_back({"plain", testkit::MakeWizFileImage({raw})});
    seeds.push_back({"run_length", testkit::MakeWizFileImage({rle})});
    seeds.push_back({"mult", testkit::MakeWizFileImage({raw, rle}, {palette})});
    // A nest of the raw and run-length states, used as the nested level of `nest`.
    const Bytes inner = testkit::MakeWizNest({raw, rle});
    // A 12 x 8 composite that draws state 0 at (1, 2) and state 1 under a condition and flags,
    // beside the run-length state, with `inner` one level down.
    const Bytes nest = testkit::MakeWizNest(
        {testkit::CompositeWizState(12, 8,
                                    {WizCompositeEntry{.state = 0, .at = {{1, 2}}},
                                     WizCompositeEntry{.condition = 0x40000001u, .state = 1, .flags = 0x10}}),
         rle},
        {}, {inner});
    // The top composite draws state 0 with value 1 and state 1 at (-2, 3) under another condition,
    // with `nest` as its nested level. That makes two composites stacked.
    seeds.push_back({"two_level_composite",
                     testkit::MakeWizFileImage(
                         {testkit::CompositeWizState(16, 10,
                                                     {WizCompositeEntry{.state = 0, .value = 1},
                                                      WizCompositeEntry{.condition = 0x80000002u, .state = 1,
                                                                        .at = {{-2, 3}}}})},
                         {}, {nest})});
    // Every level uses the same entries: state 0 at (1, 0), then state 1.
    const std::vector<WizCompositeEntry> self = {WizCompositeEntry{.state = 0, .at = {{1, 0}}},
                                                 WizCompositeEntry{.state = 1}};
    Bytes chain;
    // Each pass wraps the previous chain as the new nest's only nested level. The first pass, with
    // an empty chain, nests nothing. After 20 passes the chain is 20 levels deep.
    for (int k = 0; k < 20; ++k)
        chain = testkit::MakeWizNest({testkit::CompositeWizState(24, 1, self), raw}, {},
                                     chain.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{chain});
    // The file's own composite uses the same entries and nests the whole chain, one level above
    // it.
    seeds.push_back({"self_naming_composite",
                     testkit::MakeWizFileImage({testkit::CompositeWizState(24, 1, self)}, {}, {chain})});
    return seeds;
}

// ---- orbenlib_pcx, orbenlib_iff ----------------------------------------------------
// Whole picture files: made by the netpbm tools from small PPM pictures, and
// by the test kit's writers for the forms no tool writes.

// A picture of width x height in colours colours: flat bands, runs and a
// dithered stretch.
Bytes SeedPpm(int width, int height, int colours) {
    // A binary PPM header: magic number, width, height and a maximum of 255, each ending in a
    // newline.
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows with y % 3 == 0 are bands 9 pixels wide (x / 9). Other rows alternate by the
            // parity of x + y between x % colours and y. Everything is reduced mod colours. With 7
            // colours, (20, 3) gives 2 and (4, 1) gives 4.
            const int i = (y % 3 == 0 ? x / 9 : (x + y) & 1 ? x % colours : y) % colours;
            // Each index becomes an RGB triple of bytes. With colours above 256, such as 300, i *
            // 37 and i * 5 wrap, so the picture has more shades than 8 bits of index could name.
            ppm.insert(ppm.end(), {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5)});
        }
    return ppm;
}

// What command (reading the PPM named by its last argument) writes.
Bytes ToolPicture(const std::string& scratch, const Bytes& ppm, const std::string& command) {
    // Both scratch names are fixed, so each call overwrites the previous picture. Calls must run
    // one after another, not side by side.
    const std::string in = scratch + "/seed.ppm", out = scratch + "/seed.out";
    // The temporary ofstream is closed at the end of this statement, so the tool sees a complete
    // file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(ppm.data()), long(ppm.size()));
    // The PPM path is the command's last argument, output goes to `out`, and the tool's messages
    // are discarded.
    const std::string line = command + " " + in + " >" + out + " 2>/dev/null";
    // Any nonzero exit status aborts the whole run, naming the command line that failed.
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
    return testkit::ReadFileBytes(out);
}

Seeds OrbenlibPcxSeeds(const std::string& scratch) {
    Seeds seeds;
    // A 40 x 9 picture with 200 colours, written as 8-bit PCX.
    seeds.push_back({"tool_random_40x9", ToolPicture(scratch, SeedPpm(40, 9, 200), "ppmtopcx -8bit")});
    // The same tool with a nonzero picture origin. A 17 x 5 picture in 7 colours.
    seeds.push_back({"tool_origin_17x5", ToolPicture(scratch, SeedPpm(17, 5, 7), "ppmtopcx -8bit -xpos 3 -ypos 4")});
    // The smallest picture: 1 x 1 with one colour.
    seeds.push_back({"tool_1x1", ToolPicture(scratch, SeedPpm(1, 1, 1), "ppmtopcx -8bit")});
    // 300 colours and no -8bit option, for the 24-bit three-plane form of PCX.
    seeds.push_back({"tool_three_planes", ToolPicture(scratch, SeedPpm(20, 20, 300), "ppmtopcx")});
    // In PCX, xmax and ymax are inclusive, so xmax 3 and ymax 1 give 4 x 2 pixels. bytesPerLine 6
    // exceeds the width of 4, leaving two padding bytes at each row's end.
    testkit::PcxHeader header;
    header.xmax = 3;
    header.ymax = 1;
    header.bytesPerLine = 6;
    // Hand-written run-length data with a 768-byte palette of 9s.
    seeds.push_back({"run_across_row_end", testkit::PcxFile(header, {1, 0xC5, 7, 2, 3, 4, 5, 0xC2, 0}, Bytes(768, 9))});
    Bytes pixels(7 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 29);
    // A 7 x 3 picture (xmax 6, ymax 2) with 10 bytes per line. PcxRows is told the same 10, so
    // each row carries 3 padding bytes.
    header.xmax = 6;
    header.ymax = 2;
    header.bytesPerLine = 10;
    seeds.push_back({"padded_rows", testkit::PcxFile(header, testkit::PcxRows(pixels, 7, 3, 10), Bytes(768, 3))});
    return seeds;
}

Seeds OrbenlibIffSeeds(const std::string& scratch) {
    Seeds seeds;
    // 8 fixed bit planes from a picture of up to 200 colours, in ILBM.
    seeds.push_back({"tool_8_planes", ToolPicture(scratch, SeedPpm(37, 6, 200), "ppmtoilbm -fixplanes 8")});
    seeds.push_back(
        {"tool_8_planes_plain", ToolPicture(scratch, SeedPpm(20, 4, 100), "ppmtoilbm -fixplanes 8 -nocompress")});
    // At most 6 planes for a 40-colour picture.
    seeds.push_back({"tool_6_planes", ToolPicture(scratch, SeedPpm(33, 5, 40), "ppmtoilbm -maxplanes 6")});
    // 300 colours and no plane limit, for the 24-plane form.
    seeds.push_back({"tool_24_planes", ToolPicture(scratch, SeedPpm(9, 3, 300), "ppmtoilbm")});
    // A 16 x 3 picture of 48 bytes, i * 13 wrapped to a byte.
    Bytes pixels(16 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13);
    // 21 bytes of 0x40, that is 7 RGB triples.
    Bytes cmap(21, 0x40);
    // A chunky PBM form whose body has a mask and packing, built by the test kit rather than by
    // netpbm.
    seeds.push_back({"pbm_with_mask",
                     testkit::IffForm("PBM ", {testkit::IffChunk("BMHD", testkit::Bmhd(16, 3, 8, 1, 1)),
                                               testkit::IffChunk("CMAP", cmap),
                                               testkit::IffChunk("BODY", testkit::IffBody(pixels, 16, 3,
                                                                                          {.chunky = true, .mask = true, .pack = true}))})});
    // An ANNO chunk with an odd length of 1 comes before BMHD. The body has 3 planes and is
    // packed.
    seeds.push_back({"ilbm_odd_chunks",
                     testkit::IffForm("ILBM", {testkit::IffChunk("ANNO", {'a'}),
                                               testkit::IffChunk("BMHD", testkit::Bmhd(16, 3, 3, 0, 1)),
                                               testkit::IffChunk("CMAP", cmap),
                                               testkit::IffChunk("BODY", testkit::IffBody(pixels, 16, 3,
                                                                                          {.planes = 3, .pack = true}))})});
    return seeds;
}

// ---- boxes -------------------------------------------------------------------------
// The "BOXD" payload's length (2 bytes), the "BOXD" payload, the "BOXM"
// payload; the last byte also gives the walk speeds.

Bytes BoxInput(const std::vector<testkit::BoxSpec>& boxes,
               const std::vector<std::vector<testkit::BoxRoute>>& matrix, bool leadingEnd = false) {
    // The 16-bit length lets the target split the BOXD payload from the BOXM payload that fills
    // the rest of the input.
    const Bytes boxd = Payload(testkit::MakeBoxd(boxes));
    return Cat({Le16(static_cast<int>(boxd.size())), boxd, Payload(testkit::MakeBoxm(matrix, leadingEnd))});
}

Seeds BoxesSeeds() {
    Seeds seeds;
    using testkit::RectBox;
    // Box 0 (unused), then three boxes side by side.
    {
        // Box 0 is degenerate and left unused. Boxes 1..3 share edges at x 210 and 420 and span
        // rows 200..479.
        std::vector<testkit::BoxSpec> boxes = {RectBox(0, 0, 0, 0), RectBox(0, 200, 210, 479),
                                               RectBox(210, 200, 420, 479), RectBox(420, 200, 639, 479)};
        // One routing row per box; row 0 is empty for the unused box.
        std::vector<std::vector<testkit::BoxRoute>> m = {
            {}, {{1, 1, 1}, {2, 3, 2}}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{1, 2, 2}, {3, 3, 3}}};
        Bytes in = BoxInput(boxes, m);
        // 0x35 carries the walk speeds given in the comment. If the total is odd, a second 0x35
        // makes it even, so the last byte is 0x35 either way.
        in.push_back(0x35);  // speeds 5 and 3, even length
        if (in.size() % 2) in.push_back(0x35);
        seeds.push_back({"three_boxes_in_a_row", in});
    }
    // Slanted boxes with flags, scales and a leading end marker; odd length.
    {
        testkit::BoxSpec slant;
        // Four corners forming a skewed quadrilateral, not an axis-aligned rectangle.
        slant.corners = {{{100, 100}, {300, 120}, {320, 300}, {80, 280}}};
        slant.mask = 1;
        slant.scale = 128;
        testkit::BoxSpec flagged = RectBox(320, 120, 500, 300);
        flagged.flags = 0x80;
        flagged.scale = 200;
        testkit::BoxSpec point;
        // A box whose four corners are one point, so its area is zero.
        point.corners = {{{500, 300}, {500, 300}, {500, 300}, {500, 300}}};
        std::vector<testkit::BoxSpec> boxes = {RectBox(0, 0, 0, 0), slant, flagged, point};
        std::vector<std::vector<testkit::BoxRoute>> m = {
            {}, {{2, 3, 2}}, {{1, 1, 1}, {3, 3, 3}}, {{1, 2, 2}}};
        Bytes in = BoxInput(boxes, m, true);
        // This seed needs an odd length, so an even one gets an extra 0x7F as its last byte.
        if (in.size() % 2 == 0) in.push_back(0x7F);
        seeds.push_back({"slanted_flagged_boxes", in});
    }
    // A grid of four boxes, routes through the middle.
    {
        std::vector<testkit::BoxSpec> boxes = {RectBox(0, 0, 0, 0)};
        // Two rows by two columns of 320 x 240 boxes with inclusive corners: box 1 is (0,
        // 0)..(319, 239) and box 4 is (320, 240)..(639, 479).
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                boxes.push_back(RectBox(static_cast<int16_t>(c * 320), static_cast<int16_t>(r * 240),
                                        static_cast<int16_t>(c * 320 + 319),
                                        static_cast<int16_t>(r * 240 + 239)));
        // Each box's routes go to its neighbours and, through one of them, to the diagonal box,
        // for example box 1 to box 4 via box 2.
        std::vector<std::vector<testkit::BoxRoute>> m = {{},
                                                         {{2, 2, 2}, {3, 3, 3}, {4, 4, 2}},
                                                         {{1, 1, 1}, {4, 4, 4}, {3, 3, 1}},
                                                         {{1, 1, 1}, {4, 4, 4}, {2, 2, 1}},
                                                         {{2, 2, 2}, {3, 3, 3}, {1, 1, 2}}};
        Bytes in = BoxInput(boxes, m);
        // One final byte 0x28. This seed does not pad its length to a parity.
        in.push_back(0x28);
        seeds.push_back({"grid_of_four", in});
    }
    // A box whose scale names room scale table 2, which the room has not:
    // a fatal report once the actor stands in it.
    {
        testkit::BoxSpec scaled = RectBox(0, 0, 639, 479);
        // 0x8002 sets the top bit together with 2, the table number from the comment above.
        scaled.scale = 0x8002;
        Bytes in = BoxInput({RectBox(0, 0, 0, 0), scaled}, {{}, {{1, 1, 1}}});
        // Padded to an even length, like the first seed.
        if (in.size() % 2) in.push_back(0x11);
        seeds.push_back({"scale_table_missing", in});
    }
    return seeds;
}

// ---- cel_painters --------------------------------------------------------------------
// 40 parameter bytes (painter, actor, limb, cel, header, position, scale,
// depth plane, clip, flags, colour count, displacement, the room's height
// and first strip, mask bits), then the cel data.

struct CelSeed {
    // The painter selector written as byte 0.
    int painter;  // 0 unscaled, 1 scaled, 2 codec 16, 3 codec 32
    int width, height;
    int x = 320, y = 300;
    int scale = 255;
    int zPlane = 0;
    // Written as one byte; the seeds combine the bits given here, such as 1 | 4.
    int flags = 0;        // 1 into background, 2 flipped, 4 shade table
    // Written as byte 30. The seeds use 0..3 for the colour counts listed here, matching the
    // palettes of the encoded data.
    int colourIndex = 0;  // 16, 20, 32, 64 colours
    uint8_t extra = 0;    // transparent colour (codec 16) or palette byte
    int roomHeight = 480;
    int firstStrip = 0;
};

Bytes CelInput(const CelSeed& s, const Bytes& data) {
    // Forty zero bytes; every field is then set at a fixed offset, so unset bytes stay 0.
    Bytes q(40, 0);
    q[0] = static_cast<uint8_t>(s.painter);
    q[1] = 1;
    q[2] = 0;
    q[3] = 1;
    // Width and height at 4..7, then the offsets -width / 2 and -height, the same values Codec1Cel
    // uses for relX and relY.
    Put16(q, 4, s.width);
    Put16(q, 6, s.height);
    Put16(q, 8, -s.width / 2);
    Put16(q, 10, -s.height);
    // Two fixed header bytes, 130 and 128.
    q[12] = 128 + 2;
    q[13] = 128;
    // Position at 14..17, then the scale minus one in both bytes 18 and 19. The default 255 gives
    // 254 and 254.
    Put16(q, 14, s.x);
    Put16(q, 16, s.y);
    q[18] = static_cast<uint8_t>(s.scale - 1);
    q[19] = static_cast<uint8_t>(s.scale - 1);
    q[20] = static_cast<uint8_t>(s.zPlane);
    // The clip rectangle (0, 0)..(639, 479) at 21..28. Because byte 20 holds the depth plane, the
    // 16-bit fields start at odd offsets.
    Put16(q, 21, 0);
    Put16(q, 23, 0);
    Put16(q, 25, 639);
    Put16(q, 27, 479);
    q[29] = static_cast<uint8_t>(s.flags);
    q[30] = static_cast<uint8_t>(s.colourIndex);
    q[31] = 0;
    // A fixed 0x5A, with the codec-dependent `extra` byte after it.
    q[32] = 0x5A;
    q[33] = s.extra;
    q[34] = static_cast<uint8_t>((s.roomHeight - 1) % 480);
    q[35] = static_cast<uint8_t>(s.firstStrip);
    // Bytes 36..39 get 0x11 * i truncated to a byte, as the mask bits named in the section
    // comment.
    for (int i = 36; i < 40; ++i) q[i] = static_cast<uint8_t>(0x11 * i);
    // The cel data follows the 40 parameter bytes directly.
    return Cat({q, data});
}

// The value is (x / 3 + y / 5) % colours, so bands 3 columns wide and 5 rows tall. For example (7,
// 12) gives 2 + 2 = 4.
std::vector<uint8_t> CelIndexes(int w, int h, int colours) {
    std::vector<uint8_t> p;
    // Column after column, as codec 1 stores them.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) p.push_back(static_cast<uint8_t>((x / 3 + y / 5) % colours));
    return p;
}

Seeds CelPaintersSeeds() {
    Seeds seeds;
    // 16 colours at scale 255, using the position defaults from CelSeed.
    seeds.push_back(
        {"codec1_unscaled_16_colours", CelInput({.painter = 0, .width = 24, .height = 40},
                                                testkit::EncodeAkosPaletteRle(CelIndexes(24, 40, 16), 16))});
    // colourIndex 2 selects 32 colours here, matching the 32-colour encoding. flags 2 flips the
    // cel.
    seeds.push_back(
        {"codec1_scaled_flipped_32_colours",
         CelInput({.painter = 1, .width = 30, .height = 50, .scale = 150, .flags = 2, .colourIndex = 2},
                  testkit::EncodeAkosPaletteRle(CelIndexes(30, 50, 32), 32))});
    // Drawn behind depth plane 1, using the shade table, with 64 colours.
    seeds.push_back(
        {"codec1_shaded_64_colours_behind_plane",
         CelInput({.painter = 0, .width = 16, .height = 20, .zPlane = 1, .flags = 4, .colourIndex = 3},
                  testkit::EncodeAkosPaletteRle(CelIndexes(16, 20, 64), 64))});
    {
        // A 20 x 30 picture with background 0 to match `.extra = 0`, the transparent colour for
        // codec 16.
        const std::vector<uint8_t> p = Picture(20, 30, 0);
        seeds.push_back({"codec16_rmajmin", CelInput({.painter = 2, .width = 20, .height = 30, .extra = 0},
                                                     testkit::EncodeRmajmin(p, 5))});
    }
    // Placed near the top-left corner, with flags 1 | 4 (into the background, shade table).
    seeds.push_back({"codec32_rle_rows_into_background",
                     CelInput({.painter = 3, .width = 32, .height = 24, .x = 10, .y = 30, .flags = 1 | 4},
                              RleRows(32, 24))});
    // x 630 puts a 40-pixel cel across the right edge of the 640-wide clip, in a 300-row room
    // starting at strip 3.
    seeds.push_back({"codec1_at_screen_edge_short_room",
                     CelInput({.painter = 1,
                               .width = 40,
                               .height = 60,
                               .x = 630,
                               .y = 250,
                               .scale = 200,
                               .colourIndex = 1,
                               .roomHeight = 300,
                               .firstStrip = 3},
                              testkit::EncodeAkosPaletteRle(CelIndexes(40, 60, 20), 20))});
    return seeds;
}

// ---- charset ---------------------------------------------------------------------------
// The whole "CHAR" glob.

testkit::CharsetSpec Charset(uint8_t bits, int codes, int stride) {
    // Every glyph takes its size, offsets and pixels from its own code, so two fonts with the same
    // arguments are identical.
    testkit::CharsetSpec font;
    font.bits = bits;
    font.lineHeight = 10;
    // Colours 16..30 for the fifteen entries.
    for (int i = 0; i < 15; ++i) font.colours[static_cast<size_t>(i)] = static_cast<uint8_t>(16 + i);
    // The largest pixel value the depth holds: 1 bit gives 1, 2 bits give 3, 4 bits give 15. Depth
    // 0 and 8 or more use 15.
    const int maxColour = bits == 0 || bits >= 8 ? 15 : (1 << bits) - 1;
    // Codes start at 32 and step by `stride`, `codes` times. With 16 codes and stride 11 they run
    // 32..197.
    for (int code = 32; code < 32 + codes * stride; code += stride) {
        testkit::GlyphSpec g;
        g.code = code;
        // Width 3..8 and height 5..8 depend on the code. Code 33 gives width 6, height 6, x offset
        // -1 and y offset 1.
        g.width = static_cast<uint8_t>(3 + code % 6);
        g.height = static_cast<uint8_t>(5 + code % 4);
        g.xOffset = static_cast<int8_t>(code % 3 - 1);
        g.yOffset = static_cast<int8_t>(code % 2);
        // Pixels cycle through 0..maxColour, so every value fits the glyph's depth.
        for (int i = 0; i < g.width * g.height; ++i)
            g.pixels.push_back(static_cast<uint8_t>((i + code) % (maxColour + 1)));
        font.glyphs.push_back(g);
    }
    return font;
}

Seeds CharsetSeeds() {
    Seeds seeds;
    // 40 consecutive codes from 32, one bit per pixel.
    seeds.push_back({"one_bit_letters", testkit::MakeCharset(Charset(1, 40, 1))});
    seeds.push_back({"two_bit_glyphs", testkit::MakeCharset(Charset(2, 24, 3))});
    seeds.push_back({"four_bit_glyphs", testkit::MakeCharset(Charset(4, 20, 7))});
    seeds.push_back({"eight_bit_rle_glyphs", testkit::MakeCharset(Charset(8, 16, 11))});
    seeds.push_back({"sample_game_font", testkit::SampleCharset()});
    {
        // Depth 0 (run-length rows), a glyph whose offset lies past the
        // block, and the table cut short.
        testkit::CharsetSpec font = Charset(0, 10, 5);
        // Glyph 3 gets an explicit offset far past the block, instead of the one MakeCharset would
        // otherwise give it.
        font.glyphs[3].offset = 0x7FFFFF00;
        seeds.push_back({"depth0_glyph_offset_outside", testkit::MakeCharset(font)});
        Bytes cut = testkit::MakeCharset(Charset(2, 8, 9));
        // Keeps the first 400 bytes and rewrites the big-endian size at bytes 4..7 to 400. The
        // block is consistent on the outside, and only its tables run short.
        cut.resize(400);
        WriteBigEndianLong(cut.data() + 4, static_cast<uint32_t>(cut.size()));
        seeds.push_back({"table_cut_short", cut});
    }
    return seeds;
}

// ---- chores --------------------------------------------------------------------------
// Records of "AKHD", "AKCH", "AKSF" and "AKST" payloads.

const std::vector<std::string> kChoreTags = {"AKHD", "AKCH", "AKSF", "AKST"};

// Frame-table and condition-table entries for every run start of the
// sequences (both tables must name each start a chore plays).
void TablesForStarts(testkit::CostumeBuilder& c, const std::vector<uint16_t>& starts) {
    // Entry i gets frame fields 2 * (i % 3) and 1 + i % 2, and condition value 4 * (i % 2). Start
    // number 4 (i = 4) gives frame fields 2 and 1 and condition 0.
    std::vector<testkit::FrameTableEntry> frames;
    std::vector<testkit::ConditionTableEntry> conditions;
    for (size_t i = 0; i < starts.size(); ++i) {
        frames.push_back({starts[i], static_cast<uint16_t>(2 * (i % 3)), static_cast<uint16_t>(1 + i % 2)});
        conditions.push_back({starts[i], static_cast<uint32_t>(4 * (i % 2))});
    }
    // Both tables get one entry per start, so neither table names a start the other lacks.
    c.FrameTables(frames).ConditionTables(conditions);
}

Seeds ChoresSeeds() {
    Seeds seeds;
    {
        testkit::CostumeBuilder c;
        // Chores 1..4 in directions 0..3 fill sequences 4..19. Limb 0 starts at dir * 4 for 4
        // frames, limb 1 at 16 + dir for 2 frames. Those starts are exactly the 0, 4, 8, 12,
        // 16..19 given to TablesForStarts.
        for (int chore = 1; chore <= 4; ++chore)
            for (int dir = 0; dir < 4; ++dir)
                c.Sequence(chore * 4 + dir, {{0, 2, static_cast<uint16_t>(dir * 4), 4},
                                             {1, 3, static_cast<uint16_t>(16 + dir), 2}});
        // Sequence 0 uses entries of two fields only, leaving the rest to the builder's defaults.
        c.Sequence(0, {{0, 1}, {2, 4}, {3, 5}});
        TablesForStarts(c, {0, 4, 8, 12, 16, 17, 18, 19});
        seeds.push_back({"four_chores_two_limbs", RecordsOfChildren(c.Build(), kChoreTags)});
    }
    {
        testkit::CostumeBuilder c;
        // The walk, stand and talk chores (numbers 2..5 of the actor's
        // table), limbs of every mode.
        const uint8_t modes[] = {2, 3, 6, 7, 8, 1, 4, 5};
        // Chores 2..5 times four directions fill sequences 8..23.
        for (int chore = 2; chore <= 5; ++chore)
            for (int dir = 0; dir < 4; ++dir) {
                std::vector<testkit::LimbRun> limbs;
                for (int l = 0; l < 2; ++l)
                    limbs.push_back(
                        {l + chore, modes[(chore + dir + l) % 8], static_cast<uint16_t>(l * 8), 6});
                c.Sequence(chore * 4 + dir, limbs);
            }
        TablesForStarts(c, {0, 8});
        seeds.push_back({"actor_chores_every_mode", RecordsOfChildren(c.Build(), kChoreTags)});
    }
    {
        // Entries past the header's count, limbs 12 to 15, no tables.
        testkit::CostumeBuilder c;
        // Sequences 36..39, one per direction, for limbs 12..15.
        for (int dir = 0; dir < 4; ++dir) c.Sequence(36 + dir, {{12 + dir, 2, 0, 3}});
        // SequenceCount 20 sits below the 36..39 written above, so those entries lie past the
        // header's count.
        c.Sequence(4, {{15, 3, 2, 2}}).SequenceCount(20);
        seeds.push_back({"short_count_no_tables", RecordsOfChildren(c.Build(), kChoreTags)});
    }
    {
        // A chore whose record lies past the table: a fatal report.
        testkit::CostumeBuilder c;
        // Sequence 5's record offset is forced to 0x0FF0 while sequence 4 stays normal.
        c.Sequence(4, {{0, 2, 0, 4}}).SequenceOffset(5, 0x0FF0);
        TablesForStarts(c, {0});
        seeds.push_back({"record_offset_past_table", RecordsOfChildren(c.Build(), kChoreTags)});
    }
    return seeds;
}

// ---- command_line ----------------------------------------------------------------------

Seeds CommandLineSeeds() {
    return {
        {"quoted_arguments", Text("prog.exe \"two words\" plain \"quote \\\" inside\"")},
        {"backslashes", Text("run C:\\games\\zv\\ \"C:\\Program Files\\\\\" a\\\\\\\"b end\\\\")},
        {"tabs_and_empty_quotes", Text("tool\t\"\"\targ\t \"x\"\"y\" last")},
        {"doubled_quotes_in_quotes", Text("p \"a \"\"b\"\" c\" \"unterminated")},
    };
}

// ---- core_opcodes ----------------------------------------------------------------------
// The bytes the target's generator reads: per block a length byte (1 + b %
// 24 instructions), per instruction a selector byte (an index into the core
// opcodes, or 250 and up for a counted loop) and its operand bytes.

constexpr uint8_t kCoreOps[] = {
#define BRELT_SEED_CORE_BYTE(number, name, handler) number,
    BRELT_CORE_OPCODES(BRELT_SEED_CORE_BYTE)
#undef BRELT_SEED_CORE_BYTE
};

class CoreCode {
public:
    // A block of n instructions (1..24) follows.
    CoreCode& Block(int n) {
        out_.push_back(static_cast<uint8_t>(n - 1));
        return *this;
    }
    CoreCode& Op(uint8_t op) {
        const auto* it = std::find(std::begin(kCoreOps), std::end(kCoreOps), op);
        if (it == std::end(kCoreOps)) throw std::logic_error("not a core opcode");
        out_.push_back(static_cast<uint8_t>(it - std::begin(kCoreOps)));
        return *this;
    }
    CoreCode& PushByte(int v) { return Op(kOpPushByte).Raw({static_cast<uint8_t>(v)}); }
    CoreCode& PushWord(int v) { return Op(kOpPushWord).Raw(Le16(v)); }
    CoreCode& PushDword(int64_t v) { return Op(kOpPushDword).Raw(Le32(v)); }
    CoreCode& DupN(int n) { return Op(kOpDupN).Raw({static_cast<uint8_t>(n)}); }
    CoreCode& PushString(const std::string& lower) {
        Op(kOpPushString).Raw({static_cast<uint8_t>(lower.size())});
        for (char c : lower) out_.push_back(static_cast<uint8_t>(c - 'a'));
        return *this;
    }
    CoreCode& SkipDwords(int64_t a, int64_t b) { return Op(kOpSkipDwords).Raw(Le32(a)).Raw(Le32(b)); }
    // Variable references: a local (0..29), a global (0..131), the array
    // variable (global 1), a room-local (0..7).
    CoreCode& Local(uint8_t op, int n) { return Op(op).Raw({0, static_cast<uint8_t>(n)}); }
    CoreCode& Global(uint8_t op, int n) { return Op(op).Raw({2, static_cast<uint8_t>(n)}); }
    CoreCode& ArrayVar(uint8_t op) { return Op(op).Raw({3}); }
    CoreCode& RoomLocal(uint8_t op, int n) { return Op(op).Raw({1, 1, static_cast<uint8_t>(n)}); }
    // A forward jump over `ahead` - 1 instructions (1..6).
    CoreCode& Jump(uint8_t op, int ahead) { return Op(op).Raw({static_cast<uint8_t>(ahead - 1)}); }
    // A counted loop; its body's block follows.
    CoreCode& Loop(int count, int form) {
        return Raw({250, static_cast<uint8_t>(count), static_cast<uint8_t>(form)});
    }
    CoreCode& Plain(uint8_t op) { return Op(op); }
    CoreCode& Raw(const Bytes& b) {
        Append(out_, b);
        return *this;
    }
    // The first byte: bit 0 ends with an end-script, bits 1..3 pad.
    Bytes Finish(uint8_t first) const { return Cat({Bytes{first}, out_}); }

private:
    Bytes out_;
};

Seeds CoreOpcodesSeeds() {
    Seeds seeds;
    {
        CoreCode c;
        c.Block(12).PushByte(7).PushWord(-300).Plain(kOpAdd).Local(kOpWriteVariable, 3);
        c.Local(kOpPushVariable, 3).PushDword(100000).Plain(kOpMul).PushByte(9).Plain(kOpDiv);
        c.Global(kOpWriteVariable, 40).Global(kOpIncVariable, 40).Global(kOpPushVariable, 40);
        c.PushByte(5).Plain(kOpMod);
        seeds.push_back({"arithmetic_into_variables", c.Finish(1)});
    }
    {
        CoreCode c;
        c.Block(4).PushByte(0).Global(kOpWriteVariable, 50).Loop(5, 0);
        c.Block(4).Global(kOpPushVariable, 50).PushByte(3).Plain(kOpAdd).Global(kOpWriteVariable, 50);
        c.Loop(3, 3).Block(2).RoomLocal(kOpIncVariable, 2).Local(kOpDecVariable, 4);
        seeds.push_back({"nested_counted_loops", c.Finish(3)});
    }
    {
        CoreCode c;
        c.Block(16).PushByte(2).PushByte(5).PushByte(77).ArrayVar(kOpWriteArray2);
        c.PushByte(6).PushByte(1).ArrayVar(kOpWriteArray);
        c.PushByte(2).PushByte(5).ArrayVar(kOpReadArray2).PushByte(1).ArrayVar(kOpReadArray);
        c.Plain(kOpSub).Local(kOpWriteVariable, 1);
        c.PushByte(3).PushByte(3).ArrayVar(kOpIncArray).PushByte(0).ArrayVar(kOpDecArray);
        seeds.push_back({"array_elements", c.Finish(1)});
    }
    {
        CoreCode c;
        // 4 < 9 jumps over two pushes; 0 jumps over one; the last jump
        // leaves the pop out.
        c.Block(16).PushByte(4).PushByte(9).Plain(kOpLess).Jump(kOpJumpIfTrue, 3).PushByte(1).PushByte(2);
        c.PushByte(0).Jump(kOpJumpIfFalse, 2).PushByte(3).PushByte(6).Plain(kOpDup).DupN(2);
        c.Plain(kOpNotEqual).Plain(kOpNot).Jump(kOpJump, 2).Plain(kOpPop);
        seeds.push_back({"conditional_jumps", c.Finish(1)});
    }
    {
        CoreCode c;
        c.Block(13).PushString("hello").PushString("ab").SkipDwords(1, 2).PushByte(2);
        c.PushByte(1).PushByte(2).PushByte(3).PushByte(3).Plain(kOpInStackList);
        c.PushByte(12).PushByte(2).Plain(kOpShiftLeft).Plain(kOpXor);
        seeds.push_back({"strings_lists_and_bits", c.Finish(9)});
    }
    {
        // An add with one value on the stack: both runs end in the same
        // fatal report.
        CoreCode c;
        c.Block(3).PushByte(1).Plain(kOpAdd).Global(kOpWriteVariable, 7);
        seeds.push_back({"value_stack_underflow", c.Finish(1)});
    }
    return seeds;
}

// ---- costume_drawing -------------------------------------------------------------------
// Records of the costume's blocks (11 tags), each payload at most 255 bytes.

const std::vector<std::string> kCostumeDrawingTags = {"AKHD", "AKPL", "AKCD", "AKOF", "AKCI", "AKSQ",
                                                      "AKCH", "AKCT", "AKST", "AKSF", "AKFO"};

// Chores 1..6, each in the direction the target starts it in: limb 0 plays
// the tokens from the start (in the loop or the script mode), limb 1 from
// "second" (once, or in the script mode when scriptOnly: the modes that
// move by cels misread multi-cel tokens).
testkit::CostumeBuilder DrawnCostume(uint16_t codec, const testkit::TokenAssembler& t,
                                     const std::vector<testkit::CelSpec>& cels, bool scriptOnly = false) {
    // The codec, the finished token stream and the cels are shared by every chore; the chores
    // differ only in direction and limb modes.
    testkit::CostumeBuilder c;
    c.Codec(codec).Tokens(t.Finish()).Cels(cels);
    for (int chore = 1; chore <= 6; ++chore) {
        // chore % 4 gives directions 1, 2, 3, 0, 1, 2 for chores 1..6, so the sequences are 5, 10,
        // 15, 16, 21 and 26.
        const int dir = chore % 4;
        // Limb 0 runs the whole stream in mode 2 for odd chores and mode 6 otherwise, or always in
        // 6 when scriptOnly. Limb 1 starts at "second" with length 4, in mode 3, or 6 when
        // scriptOnly. The stream must define "second", because t.At looks it up.
        c.Sequence(chore * 4 + dir, {{0, static_cast<uint8_t>(chore % 2 && !scriptOnly ? 2 : 6), 0,
                                      static_cast<uint16_t>(t.Size())},
                                     {1, static_cast<uint8_t>(scriptOnly ? 6 : 3), t.At("second"), 4}});
    }
    return c;
}

// relX -w / 2 and relY -h, the same offsets CelInput gives its cels. moveX 1 moves the actor one
// pixel per frame.
testkit::CelSpec Codec1Cel(int w, int h, int colours = 16) {
    testkit::CelSpec cel;
    cel.width = static_cast<uint16_t>(w);
    cel.height = static_cast<uint16_t>(h);
    cel.relX = static_cast<int16_t>(-w / 2);
    cel.relY = static_cast<int16_t>(-h);
    cel.moveX = 1;
    // Column-major indexes, run-length coded with a palette of `colours` entries. The default 16
    // matches a 16-colour palette.
    cel.data = testkit::EncodeAkosPaletteRle(CelIndexes(w, h, colours), colours);
    return cel;
}

Seeds CostumeDrawingSeeds() {
    Seeds seeds;
    testkit::TokenAssembler t;
    // Two cels before "second" and two after, so limb 0 and limb 1 start at different points of
    // one stream.
    t.Cel(0).Cel(1).Label("second").Cel(1).Cel(0).Token(0xC030, 0);
    {
        testkit::CostumeBuilder c = DrawnCostume(1, t, {Codec1Cel(8, 12), Codec1Cel(10, 6)});
        seeds.push_back({"codec1_two_cels", RecordsOfChildren(c.Build(), kCostumeDrawingTags)});
    }
    {
        std::vector<testkit::CelSpec> cels(2);
        for (int i = 0; i < 2; ++i) {
            // Aggregate order: width, height, relX, relY, two zero fields, then the data. The cels
            // are 12 and 16 pixels wide and 10 tall.
            cels[static_cast<size_t>(i)] = {static_cast<uint16_t>(12 + i * 4),
                                            10,
                                            -6,
                                            -10,
                                            0,
                                            0,
                                            testkit::EncodeRmajmin(Picture(12 + i * 4, 10, 0), 4)};
        }
        testkit::CostumeBuilder c = DrawnCostume(16, t, cels);
        seeds.push_back({"codec16_cels", RecordsOfChildren(c.Build(), kCostumeDrawingTags)});
    }
    {
        std::vector<testkit::CelSpec> cels = {{10, 8, -5, -8, 0, 0, RleRows(10, 8)},
                                              {6, 6, -3, -6, 0, 0, RleRows(6, 6)}};
        testkit::CostumeBuilder c = DrawnCostume(32, t, cels);
        seeds.push_back({"codec32_rle_cels", RecordsOfChildren(c.Build(), kCostumeDrawingTags)});
    }
    {
        // Multi-cel tokens with condition tables, and a palette of 32.
        testkit::TokenAssembler m;
        // Multi-cel tokens throughout, which is why DrawnCostume below gets scriptOnly.
        m.MultiCel({{0, 0, 0}, {6, 0, 1}})
            .Label("second")
            .ConditionalMultiCel(Bytes{0, 1}, {{0, 2, 1}, {4, 4, 0}});
        m.MovedMultiCel(2, 0, {{0, 0, 1}}).Token(0xC030, 0);
        testkit::CostumeBuilder c = DrawnCostume(1, m, {Codec1Cel(6, 8, 32), Codec1Cel(4, 4, 32)}, true);
        Bytes palette;
        // A 32-entry palette, 32..63, matching the 32-colour cels.
        for (int i = 0; i < 32; ++i) palette.push_back(static_cast<uint8_t>(32 + i));
        // Three condition words, the first of them 0.
        c.Palette(palette).Conditions({0, 0x40010000, 0x00000001});
        // Condition-table entries for the two run starts the chores use: 0 and "second".
        c.ConditionTables({{0, 0}, {m.At("second"), 4}});
        seeds.push_back({"multi_cels_with_conditions", RecordsOfChildren(c.Build(), kCostumeDrawingTags)});
    }
    return seeds;
}

// ---- costume_file ------------------------------------------------------------------------
// The whole loose costume file.

Seeds CostumeFileSeeds() {
    Seeds seeds;
    // The test kit's sample actor as stored.
    seeds.push_back({"sample_actor", testkit::SampleActorCostume()});
    testkit::TokenAssembler t;
    t.Cel(0).Label("second").Cel(1).Token(0xC030, 0);
    // A whole loose file from DrawnCostume, this time built in full rather than cut into records.
    seeds.push_back({"codec1_chores", DrawnCostume(1, t, {Codec1Cel(8, 12), Codec1Cel(10, 6)}).Build()});
    // The builder with nothing set, so every block holds the builder's defaults.
    seeds.push_back({"default_costume", testkit::CostumeBuilder().Build()});
    {
        // A file shorter than its block claims, and one too short for a header.
        Bytes cut = testkit::SampleActorCostume();
        // Half the sample's bytes, while its header still gives the original size.
        cut.resize(cut.size() / 2);
        seeds.push_back({"cut_short", cut});
        // The tag "AKOS" and two zero bytes: six bytes, shorter than an 8-byte header.
        seeds.push_back({"six_bytes", Bytes{'A', 'K', 'O', 'S', 0, 0}});
    }
    return seeds;
}

// ---- dialog_resources ----------------------------------------------------------------------

Seeds DialogResourcesSeeds() {
    // Includes the two resource texts the program and its companion ship.
    return {
        {"companion", Text(CompanionResourceText())},
        {"program", Text(ProgramResourceText())},
        {"every_control_kind", Text("# every kind\n"
                                    "dialog 7 \"Options \\\"all\\\"\" modeless\n"
                                    "  icon 1000 3060\n"
                                    "  group -1 \"Group\"\n"
                                    "  text 1001 \"Line\\none\\ttab %s\"\n"
                                    "  check 1100 \"&Check\"\n"
                                    "  radio 1101 \"Radio &a\"\n"
                                    "  radio 1102 \"Radio &b\"\n"
                                    "  edit 1009 \"\"\n"
                                    "  list 1010 \"\"\n"
                                    "  button 1 \"OK\" default\n"
                                    "  button 2 \"Cancel\"\n"
                                    "end\n"
                                    "\n"
                                    "dialog 8 \"Second\"\n"
                                    "  button 1 \"\\\\\"\n"
                                    "end\n")},
        {"refused_unknown_kind", Text("dialog 9 \"Fine\"\n  button 1 \"OK\" default\nend\n"
                                      "dialog 10 \"Bad\"\n  slider 5 \"x\"\nend\n")},
    };
}

// ---- image_command ---------------------------------------------------------------------
// The first byte (bit 0: the file is built from image blocks; the rest the
// transparent colour), four records of 48 bytes, then the file's bytes.

struct WizRecord {
    // Each field maps to a fixed byte offset in WizRecordBytes; the defaults give an op-0 record
    // for image 1.
    uint8_t op = 0;
    uint8_t image = 1;
    // The kWizCmd bits of the fields this record sets.
    uint32_t given = 0;
    int32_t drawFlags = 0;
    int x = 0, y = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    uint8_t compression = 0;
    uint8_t fileKind = 0;
    int angle = 0;
    int8_t state = 0;
    // Scale divided by 8, so the default 32 means 256.
    uint8_t scale8 = 32;  // scale / 8
    uint8_t shadow = 0, source = 0, target = 0, palette = 0;
    uint8_t width = 0, height = 0, colour = 0;
    int8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t remapCount = 0, remapFirst = 0, remapStep = 0, remapValue = 0;
    uint8_t polygon = 0;
    // Written as 1 or 0 in byte 44. The seeds clear it only for op 4.
    bool inFile = true;
    bool fullRedraw = false;
};

Bytes WizRecordBytes(const WizRecord& c) {
    // 48 bytes per record. Offsets 0..45 are assigned below and bytes 46 and 47 stay 0.
    Bytes r(48, 0);
    r[0] = c.op;
    r[1] = c.image;
    // `given` and `drawFlags` are 32-bit at 2 and 6. Every other multi-byte field is 16-bit, from
    // offset 10 on.
    Put32(r, 2, c.given);
    Put32(r, 6, c.drawFlags);
    Put16(r, 10, c.x);
    Put16(r, 12, c.y);
    Put16(r, 14, c.left);
    Put16(r, 16, c.top);
    Put16(r, 18, c.right);
    Put16(r, 20, c.bottom);
    r[22] = c.compression;
    r[23] = c.fileKind;
    Put16(r, 24, c.angle);
    r[26] = static_cast<uint8_t>(c.state);
    r[27] = c.scale8;
    r[28] = c.shadow;
    r[29] = c.source;
    r[30] = c.target;
    r[31] = c.palette;
    r[32] = c.width;
    r[33] = c.height;
    r[34] = c.colour;
    r[35] = static_cast<uint8_t>(c.x1);
    r[36] = static_cast<uint8_t>(c.y1);
    r[37] = static_cast<uint8_t>(c.x2);
    r[38] = static_cast<uint8_t>(c.y2);
    r[39] = c.remapCount;
    r[40] = c.remapFirst;
    r[41] = c.remapStep;
    r[42] = c.remapValue;
    r[43] = c.polygon;
    r[44] = c.inFile ? 1 : 0;
    r[45] = c.fullRedraw ? 1 : 0;
    return r;
}

Bytes ImageCommandInput(uint8_t first, const std::vector<WizRecord>& records, const Bytes& file) {
    Bytes out{first};
    // Always exactly four records: missing ones are default WizRecords, and any beyond four are
    // dropped. The file therefore always starts at byte 1 + 4 * 48 = 193.
    for (size_t i = 0; i < 4; ++i) Append(out, WizRecordBytes(i < records.size() ? records[i] : WizRecord{}));
    Append(out, file);
    return out;
}

testkit::WizStateSpec PaletteState(testkit::WizStateSpec s) {
    // A 768-byte palette of i * 7 truncated to bytes, remap stamp 0, and a hot spot at (2, 3). The
    // state keeps its pixels.
    s.palette.resize(768);
    for (size_t i = 0; i < s.palette.size(); ++i) s.palette[i] = static_cast<uint8_t>(i * 7);
    s.remapStamp = 0;
    s.spot = std::pair<int32_t, int32_t>{2, 3};
    return s;
}

Seeds ImageCommandSeeds() {
    Seeds seeds;
    // Position, state and draw flags, given by every draw record below.
    const uint32_t kDraw = kWizCmdPosition | kWizCmdState | kWizCmdDrawFlags;
    {
        // A 32 x 24 run-length image with a palette and a spot. First byte 0, so the target takes
        // the file as it stands rather than building it from blocks.
        const Bytes file = testkit::MakeWizImage(PaletteState(testkit::WizState(1, 32, 24, RleRows(32, 24))));
        seeds.push_back(
            {"rle_file_drawn_captured_saved",
             ImageCommandInput(0,
                               {{.op = 1, .image = 1, .given = kDraw, .drawFlags = 0, .x = 10, .y = 20},
                                {.op = 1,
                                 .image = 3,
                                 .given = kDraw | kWizCmdScale | kWizCmdAngle | kWizCmdRect,
                                 .x = 200,
                                 .y = 100,
                                 .left = 0,
                                 .top = 0,
                                 .right = 639,
                                 .bottom = 479,
                                 .angle = 45,
                                 .scale8 = 40},
                                {.op = 2,
                                 .image = 2,
                                 .given = kWizCmdCompression,
                                 .left = 5,
                                 .top = 15,
                                 .right = 60,
                                 .bottom = 50,
                                 .compression = 1},
                                {.op = 4, .image = 1, .given = kWizCmdFileName, .inFile = false}},
                               file)});
    }
    {
        // Shared defaults (a palette), then three states.
        ImageBytes b;
        // The palette comes before the first NextState, so it is a shared default. Three states
        // follow: 16 x 12 run-length with a remap, 8 x 6 raw with a spot, and 20 x 10 run-length
        // and opaque.
        b.Palette(3).NextState().Header(1, 16, 12).Data(RleRows(16, 12)).Remap(5).NextState();
        b.Header(0, 8, 6).Data(RawPixels(8, 6)).Spot(1, 1).NextState();
        b.Header(1, 20, 10).Data(RleRows(20, 10)).Opaque();
        // First byte 1, bit 0 set, so the target builds the file from these blocks.
        seeds.push_back(
            {"multi_states_from_blocks",
             ImageCommandInput(
                 1,
                 {{.op = 1,
                   .image = 1,
                   .given = kDraw | kWizCmdShadow,
                   .x = 30,
                   .y = 40,
                   .state = 1,
                   .shadow = 3},
                  {.op = 6,
                   .image = 1,
                   .given = kWizCmdRemap | kWizCmdState,
                   .state = 0,
                   .remapCount = 16,
                   .remapFirst = 1,
                   .remapStep = 3,
                   .remapValue = 9},
                  {.op = 1, .image = 3, .given = kDraw, .x = 100, .y = 100, .state = 2, .fullRedraw = true},
                  {.op = 1, .image = 1, .given = kDraw | kWizCmdTargetImage, .x = 2, .y = 2, .target = 2}},
                 b.Finish())});
    }
    {
        // A 12 x 10 raw image with background 4. The first byte 4 leaves bit 0 clear, so the file
        // is used as it stands, and the remaining bits (4 >> 1 = 2) give the transparent colour.
        const Bytes file = testkit::MakeWizImage(testkit::RawWizState(Picture(12, 10, 4), 12, 10));
        // Each edit gives a colour and coordinates. Some coordinates (-5, 70) fall outside the 12
        // x 10 image.
        const uint32_t edit = kWizCmdColour | kWizCmdCoordinates;
        seeds.push_back(
            {"raw_image_edits",
             ImageCommandInput(
                 4,
                 {{.op = 9, .image = 2, .given = edit, .colour = 7, .x1 = 2, .y1 = 2, .x2 = 30, .y2 = 20},
                  {.op = 10,
                   .image = 2,
                   .given = edit | kWizCmdRect,
                   .left = 0,
                   .top = 0,
                   .right = 40,
                   .bottom = 40,
                   .colour = 9,
                   .x1 = -5,
                   .y1 = 3,
                   .x2 = 70,
                   .y2 = 40},
                  {.op = 11, .image = 1, .given = edit, .colour = 1, .x1 = 3, .y1 = 4},
                  {.op = 12, .image = 2, .given = edit, .colour = 12, .x1 = 40, .y1 = 30}},
                 file)});
    }
    {
        // States of 24 x 16 and 8 x 8 with a mixing table. First byte 3 sets bit 0 (blocks) and
        // leaves 1 for the transparent colour.
        ImageBytes b;
        b.NextState().Header(1, 24, 16).Data(RleRows(24, 16)).NextState().Header(1, 8, 8).Data(RleRows(8, 8));
        b.MixingTable(9);
        // A blank image of the screen's size is the masked draw's source.
        seeds.push_back(
            {"create_and_masked_draw",
             ImageCommandInput(
                 3,
                 {{.op = 8, .image = 2, .given = kWizCmdPosition, .x = 4, .y = 4},
                  {.op = 1, .image = 3, .given = kDraw | kWizCmdSourceImage, .x = 1, .y = 1, .source = 2},
                  {.op = 7, .image = 2, .given = kWizCmdPolygon, .polygon = 1},
                  {.op = 2,
                   .image = 3,
                   .given = kWizCmdDrawFlags,
                   .drawFlags = 8,
                   .left = 0,
                   .top = 0,
                   .right = 19,
                   .bottom = 9}},
                 b.Finish())});
    }
    {
        // The masked draw's source must have the screen's size: a fatal
        // report.
        ImageBytes b;
        // One 16 x 16 state. Op 8 first creates image 2 at 40 x 30, which is not the screen's
        // size, before op 1 uses it as a source.
        b.Header(1, 16, 16).Data(RleRows(16, 16));
        seeds.push_back(
            {"masked_source_wrong_size",
             ImageCommandInput(
                 1,
                 {{.op = 8, .image = 2, .given = kWizCmdWidth | kWizCmdHeight, .width = 40, .height = 30},
                  {.op = 1, .image = 1, .given = kDraw | kWizCmdSourceImage, .x = 1, .y = 1, .source = 2}},
                 b.Finish())});
    }
    return seeds;
}

// ---- index_file --------------------------------------------------------------------------
// The index file's blocks, unmasked (the target masks them).

Bytes IndexOf(const testkit::GameBuilder& g) {
    // Builds the whole game and keeps only its index blocks, joined.
    return testkit::JoinBlocks(testkit::MakeIndexBlocks(g.Build().index));
}

Seeds IndexFileSeeds(const std::string& folder) {
    Seeds seeds;
    {
        // The game's files go under the scratch folder; only the index bytes become the seed.
        testkit::GameBuilder g("fuzzgame", folder);
        g.AddRoom(1, "a");
        g.AddRoom(2, "hall");
        testkit::ScriptAssembler s;
        s.PushByte(1).EndScript();
        g.AddScript(1, s.Finish()).AddScript(3, s.Finish(), 2);
        g.AddSound(1, testkit::MakeDigiSound({.samples = Bytes(64, 128)}));
        // At least one glob of each kind the builder offers here: costume, charset and images,
        // alongside the rooms, scripts and sound.
        g.AddGlob(testkit::kCostumeGlob, 2, testkit::CostumeBuilder().Build());
        g.AddGlob(testkit::kCharsetGlob, 1, testkit::MakeCharset(Charset(1, 4, 1)));
        g.AddGlob(testkit::kImagesGlob, 1, testkit::MakeWizImage(testkit::WizState(1, 4, 4, RleRows(4, 4))),
                  2);
        // Object 5 gets a state, an owner, a room and class bits 0x80000001.
        g.SetObject(5, {.state = 1, .owner = 15, .room = 1, .classes = 0x80000001});
        g.AddArray({.variable = 10, .bound1 = 3, .bound2 = 4, .type = kArrayByte});
        // The settings text rides along with the game; only the index bytes are kept.
        g.SetIniText("[Game]\nHeapSize=2048\n");
        seeds.push_back({"two_rooms_every_glob", IndexOf(g)});
    }
    {
        testkit::GameBuilder g("fuzzgame", folder);
        g.AddRoom(1, "only");
        // Small maxima for variables, arrays and global objects, so the index's sizes differ from
        // the defaults.
        g.Maxs().variables = 8;
        g.Maxs().arrays = 2;
        g.Maxs().globalObjects = 4;
        seeds.push_back({"one_room_small_maxima", IndexOf(g)});
    }
    {
        testkit::GameBuilder g("fuzzgame", folder);
        // Rooms 1..5 spread over discs 1 and 2 by r % 2. Scripts 1..6 are placed in rooms 1 + s %
        // 5.
        for (int r = 1; r <= 5; ++r) g.AddRoom(r, "room" + std::to_string(r), 1 + r % 2);
        for (int s = 1; s <= 6; ++s) g.AddScript(s, {0x66}, 1 + s % 5);
        // A sound glob passed a trailing false, and a talkie glob in room 4.
        g.AddGlob(testkit::kSoundGlob, 2, testkit::MakeDigiSound({.samples = Bytes(16, 1)}), 3, false);
        g.AddGlob(testkit::kTalkieGlob, 1, MakeBlock("TLKE", Bytes(8, 1)), 4);
        // Objects 1..9 with states 0..2 and rooms 1..5.
        for (int o = 1; o < 10; ++o)
            g.SetObject(
                o,
                {.state = static_cast<uint8_t>(o % 3), .owner = 15, .room = static_cast<uint8_t>(1 + o % 5)});
        g.AddArray({.variable = 11, .bound1 = 0, .bound2 = 7, .type = kArrayLong});
        g.AddArray({.variable = 12, .bound1 = 15, .bound2 = 15, .type = kArrayWord});
        seeds.push_back({"five_rooms_two_discs", IndexOf(g)});
    }
    {
        // The two-room index cut inside its last block: a fatal report.
        Bytes cut = seeds.front().bytes;
        cut.resize(cut.size() - 6);
        seeds.push_back({"cut_inside_last_block", cut});
    }
    return seeds;
}

// ---- mixer_sequences ----------------------------------------------------------------------
// The options byte, the chunk-size byte, then operations: a byte (channel
// in bits 5..7, the operation in bits 0..3) and its argument bytes.

Seeds MixerSequencesSeeds() {
    // Packs the channel into bits 5..7 and the operation into the low bits, so op(2, 8) = 64 + 8 =
    // 72.
    auto op = [](int channel, int kind) { return static_cast<uint8_t>(channel << 5 | kind); };
    Seeds seeds;
    // Options byte 0, chunk-size byte 1, then operations and their argument bytes on channels 0
    // and 1.
    seeds.push_back({"start_play_and_stop",
                     {0x00, 1,        op(0, 0), 0,  200,      0, op(1, 0), 1,        128, 2,       op(0, 8),
                      3,    op(0, 6), op(1, 3), 60, op(0, 8), 4, op(0, 2), op(1, 8), 7,   op(1, 6)}});
    seeds.push_back(
        {"looping_and_volume_with_remix",
         {0x0B,     2,        op(2, 0),      2,  255,      1 | 4 | 16, op(3, 0), 0,        90, 2,
          op(2, 8), 2,        op(2, 3) | 16, 30, op(2, 4), 2,          77,       op(3, 9), 5,  op(2, 5) | 16,
          op(2, 7), op(2, 5), op(2, 8),      3,  op(3, 2), op(2, 10),  op(2, 11)}});
    seeds.push_back({"no_reset_on_mix_with_silence",
                     {0xC1, 3,        op(0, 0), 1,  200,      0,        op(0, 12), op(1, 1), 2,
                      100,  8,        op(0, 9), 1,  op(1, 0), 0,        50,        2,        op(0, 8),
                      6,    op(4, 0), 2,        70, 1,        op(4, 6), op(4, 2),  op(0, 8), 8}});
    seeds.push_back({"soft_remix_many_channels",
                     {0x38,     0, op(0, 0), 0, 100,      0, op(1, 0),  1,        100,      0,
                      op(2, 0), 2, 100,      1, op(3, 0), 0, 100,       4,        op(4, 0), 1,
                      100,      2, op(5, 0), 2, 100,      3, op(0, 12), op(0, 8), 2,        op(6, 4),
                      1,        5, op(1, 3), 0, op(0, 8), 8, op(7, 2)}});
    return seeds;
}

// ---- music_table ----------------------------------------------------------------------------
// The whole music file.

Seeds MusicTableSeeds() {
    Seeds seeds;
    // 300 bytes of 128 as the sound, reused by three entries below.
    const Bytes a = testkit::MakeStreamedSound(Bytes(300, 128));
    // A second sound carrying a command list of one program at time 0.
    const Bytes b = testkit::MakeStreamedSound(
        Bytes(200, 100), testkit::MakeSoundCommandList({{0, testkit::MakeSoundProgram({{0x0200, {3, 5}}})}}));
    // Three entries. The first and third share sound `a` but differ in number and name.
    seeds.push_back({"three_songs", testkit::MakeMusicFile({{.sound = 4001, .digi = a, .name = "first"},
                                                            {.sound = 4002, .digi = b, .name = "second"},
                                                            {.sound = 4010, .digi = a, .name = "third.wav"}})
                                        .bytes});
    seeds.push_back({"loose_entry_and_header_extra",
                     testkit::MakeMusicFile({{.sound = 4001, .digi = a, .name = "in"},
                                             {.sound = 4003, .digi = b, .name = "loose.sng", .loose = true}},
                                            Bytes{1, 2, 3, 4})
                         .bytes});
    seeds.push_back(
        {"count_past_entries",
         testkit::MakeMusicFile({{.sound = 4005, .digi = a, .name = "x", .size = 100}}, {}, 3).bytes});
    // An entry name longer than a row holds: a fatal report.
    seeds.push_back(
        {"name_too_long",
         testkit::MakeMusicFile({{.sound = 4001, .digi = a, .name = std::string(300, 'n')}}).bytes});
    // Not a music file: a warning, and no table.
    {
        Bytes wrong = testkit::MakeMusicFile({{.sound = 4001, .digi = a, .name = "a"}}).bytes;
        // Replaces the first byte of the file's tag and keeps everything else valid.
        wrong[0] = 'Z';
        seeds.push_back({"wrong_tag", wrong});
    }
    return seeds;
}

// ---- objects ---------------------------------------------------------------------------------
// Records: 0 "RMHD", 1 "OBCD" ("CDHD" the first half, "VERB" the second),
// 2 "OBIM" ("IMHD"), 3 "OBCD" ("CDHD" only).

Bytes Cdhd(int number, int x, int y, int w, int h, int parent = 0, int parentState = 0) {
    // 18 bytes: number, x, y, width and height as 16-bit, then parent state at 10, parent at 11,
    // and a fixed 2 at byte 16.
    Bytes c(18, 0);
    Put16(c, 0, number);
    Put16(c, 2, x);
    Put16(c, 4, y);
    Put16(c, 6, w);
    Put16(c, 8, h);
    c[10] = static_cast<uint8_t>(parentState);
    c[11] = static_cast<uint8_t>(parent);
    c[16] = 2;
    return c;
}

// A "VERB" payload of exactly `size` bytes: the verbs with offsets into the
// code that follows the table inside the payload.
Bytes VerbTable(const std::vector<uint8_t>& verbs, size_t size) {
    // Three bytes per verb (number and 16-bit offset) plus one terminating byte.
    const size_t table = 3 * verbs.size() + 1;
    Bytes v;
    for (size_t i = 0; i < verbs.size(); ++i) {
        v.push_back(verbs[i]);
        // Verb i points at 8 + table + i. With verbs {1, 7, 255}, table is 10 and the offsets are
        // 18, 19 and 20, so each verb gets its own byte of the code after the table, counting 8
        // bytes before the payload.
        Append(v, Le16(static_cast<int>(8 + table + i)));
    }
    v.push_back(0);
    while (v.size() < size) v.push_back(kOpEndScript);
    return v;
}

Bytes Imhd(int number, int images, int flags, int states) {
    // 18 header bytes: number, image count and a flags byte at 6. Each state then adds two 16-bit
    // values, s * 3 and s * 2, so 2 states give 26 bytes.
    Bytes h(18, 0);
    Put16(h, 0, number);
    Put16(h, 2, images);
    h[6] = static_cast<uint8_t>(flags);
    for (int s = 0; s < states; ++s) Append(h, Cat({Le16(s * 3), Le16(s * 2)}));
    return h;
}

// Width, height and object count, each 16-bit: 6 bytes.
Bytes Rmhd(int w, int h, int objects) {
    return Cat({Le16(w), Le16(h), Le16(objects)});
}

Seeds ObjectsSeeds() {
    Seeds seeds;
    // The room says 3 objects. Two have code with verb tables, one has a header only, and three
    // have images, one of which, object 5, names object 3 as its parent.
    seeds.push_back(
        {"three_objects_with_verbs", Records({{0, Rmhd(640, 480, 3)},
                                              {1, Cat({Cdhd(3, 40, 80, 32, 24), VerbTable({1, 7, 255}, 18)})},
                                              {1, Cat({Cdhd(5, 100, 200, 16, 16, 3, 1), VerbTable({7}, 18)})},
                                              {3, Cdhd(9, 600, 400, 40, 40)},
                                              {2, Imhd(3, 2, 0, 2)},
                                              {2, Imhd(5, 1, 1, 1)},
                                              {2, Imhd(9, 0, 0, 1)}})});
    seeds.push_back(
        {"objects_without_images", Records({{0, Rmhd(320, 200, 2)},
                                            {1, Cat({Cdhd(1, 0, 0, 8, 8), VerbTable({2, 3, 4, 5}, 18)})},
                                            {3, Cdhd(15, 8, 8, 8, 8, 1, 0)}})});
    // Images for objects 2 and 4 only, while code records exist for 2, 4 and 6, with 6 naming 4 as
    // its parent.
    seeds.push_back({"more_images_than_code", Records({{0, Rmhd(640, 480, 4)},
                                                       {3, Cdhd(2, 10, 10, 24, 24)},
                                                       {2, Imhd(2, 3, 0, 3)},
                                                       {2, Imhd(4, 1, 0, 1)},
                                                       {3, Cdhd(4, 50, 50, 8, 8)},
                                                       {3, Cdhd(6, 70, 50, 8, 8, 4, 2)}})});
    return seeds;
}

// ---- palettes ------------------------------------------------------------------------------
// The room palette's number + 1 (mod 8), the script palette (mod 5), then
// the "PALS" payload.

Bytes Rgb(int seed) {
    Bytes rgb(768);
    // i * seed + i / 3, truncated to a byte, over 768 bytes. Each seed gives a distinct palette.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * seed + i / 3);
    return rgb;
}

Bytes PalsPayload(int count) {
    std::vector<Bytes> entries;
    // Entries are given seeds 1..count, so no two entries in a payload match.
    for (int i = 0; i < count; ++i) entries.push_back(MakeBlock(testkit::kPaletteEntryTag, Rgb(i + 1)));
    return testkit::MakeWrap(entries);
}

Seeds PalettesSeeds() {
    // The first two bytes are the room palette number + 1 (mod 8) and the script palette (mod 5),
    // then the PALS payload.
    return {
        {"two_palettes_second", Cat({Bytes{2, 1}, PalsPayload(2)})},
        {"three_palettes_script_three", Cat({Bytes{3, 3}, PalsPayload(3)})},
        {"one_palette_default", Cat({Bytes{0, 0}, PalsPayload(1)})},
        {"short_palette_entry",
         Cat({Bytes{1, 2}, testkit::MakeWrap({MakeBlock(testkit::kPaletteEntryTag, Bytes(300, 9)),
                                              MakeBlock(testkit::kPaletteEntryTag, Rgb(5))})})},
    };
}

// ---- pixel_kernels ------------------------------------------------------------------------------
// 40 parameter bytes, then the data: run-length rows of (params[0] * 3) x
// params[1] for the queries, or mask-copy rows of (params[0] * 2) x
// params[1] for the masked copy.

Bytes KernelParams(uint8_t w, uint8_t h, uint8_t drawBits) {
    // Forty zero bytes with fixed fields set. Only the width, height and draw bits come from the
    // arguments.
    Bytes p(40, 0);
    p[0] = w;
    p[1] = h;
    // Bytes 2..5 get 0, 5, 10, 15 and bytes 6..9 get 0, 4, 8, 12.
    for (int i = 0; i < 4; ++i) {
        p[2 + i] = static_cast<uint8_t>(i * 5);
        p[6 + i] = static_cast<uint8_t>(i * 4);
    }
    // Five four-byte rectangles, (0, 0)..(60, 50), at offsets 10, 14, 23, 31 and 36. Byte 36 + 3 =
    // 39 is the last parameter byte. The single bytes at 18..22, 27..30 and 35 are set after this
    // loop, outside these ranges.
    for (size_t i : {10u, 14u, 23u, 31u, 36u}) {
        p[i] = 0;
        p[i + 1] = 0;
        p[i + 2] = 60;
        p[i + 3] = 50;
    }
    p[18] = 4 | 1;
    p[19] = 3;
    p[20] = 2;
    p[21] = 20;
    p[22] = 12;
    // The caller's draw bits go in byte 27.
    p[27] = drawBits;
    p[28] = 6;
    p[29] = 4;
    p[30] = 0;
    p[35] = 3;
    return p;
}

Seeds PixelKernelsSeeds() {
    Seeds seeds;
    // Width byte 10 means 10 * 3 = 30 pixels for the query rows, matching RleRows(30, 20).
    seeds.push_back({"rle_rows_30_by_20", Cat({KernelParams(10, 20, 0x01), RleRows(30, 20)})});
    // For the masked copy the width byte is doubled, so 10 gives 20, matching MaskRows(20, 20).
    seeds.push_back({"mask_rows_20_by_20", Cat({KernelParams(10, 20, 0x10 | 0x40), MaskRows(20, 20)})});
    // 8 * 3 = 24 pixels wide with transparent colour 5, under four draw bits.
    seeds.push_back({"rle_rows_mirrored_mixing",
                     Cat({KernelParams(8, 12, 0x20 | 0x08 | 0x80 | 0x02), RleRows(24, 12, 5)})});
    {
        // Four 32-bit values come before the rows, one of them negative. The rows are 4 * 3 = 12
        // pixels wide.
        Bytes lines = Cat({Le32(-5), Le32(3), Le32(45), Le32(28)});
        Append(lines, RleRows(12, 6));
        seeds.push_back({"line_ends_then_rows", Cat({KernelParams(4, 6, 0x04), lines})});
    }
    return seeds;
}

// ---- profile_file ----------------------------------------------------------------------------

// ---- launcher_options ------------------------------------------------------------------------

Seeds LauncherOptionsSeeds() {
    // Each seed is the full text of the settings file the target reads.
    return {
        {"two_screens",
         Text("[General]\nDefaultDir=C:\\Games\\Sample\n[Startup]\nBitmap=menu.pcx\nCaption=Sample\n"
              "BkgSound=+loop.wav\nHotspot1=0, 0, 100, 50, 1\nAction1=GOTO Second\nSound1=hover.wav\n"
              "Hotspot3=0,50,100,100,17\nAction3=RUN %respath%sample.a32 -x\nHotspot33=1, 2, 3, 4, 5\n"
              "Action33=CHECKINSTALL \"%PATH%game.exe\" a\nHotspot35=9, 9, 9, 9, 9\n"
              "[Second]\nBitmap=second.wiz\nBkgSound=oFF\nHotspot1=-5, -5, 99999999999, 5, -1\n"
              "Action1=SHELL docs\\readme.txt\nHotspot2=0, 0, 10, 10\nAction2=QUIT\n")},
        {"required_groups",
         Text("[Startup]\nBitmap=menu.pcx\nHotspot1=0, 0, 10, 10, 0\nAction1=CHAIN setup\\setup.exe\n"
              "[Required]\nPC-GroupCount=2\nPC-Group1FileCount=1\nPC-Group1File1Name=sample.a32\n"
              "PC-Group1File1Key=Program\nPC-Group2FileCount=-3\nOtherInstalledFileCount=1\n"
              "OtherInstalledFile1=\\\\server\\x\n")},
    };
}

// ---- net_frames -----------------------------------------------------------------
// A role byte (odd: host, even: member), then records of a connection byte,
// a 16-bit length and a frame. The fuzz host's own player is 100; the first
// player a connection creates is 101.

Bytes NetRecords(uint8_t role, const std::vector<std::pair<uint8_t, netc::Bytes>>& frames) {
    // Role byte first; an odd role is the host and an even one a member.
    Bytes in{role};
    for (const auto& [conn, f] : frames) {
        in.push_back(conn);
        // The frame length as two bytes, low byte first, so a 300-byte frame writes 44 then 1.
        in.push_back(uint8_t(f.size()));
        in.push_back(uint8_t(f.size() >> 8));
        in.insert(in.end(), f.begin(), f.end());
    }
    return in;
}

// Records of a command and its eleven arguments: the commands' edge cases,
// divisions by a zero scale, b or normal, and the extremes of int32.
Seeds FerncartDispatchSeeds() {
    // Always 48 bytes: the command, then exactly eleven 32-bit arguments. Shorter lists are padded
    // with zeros and longer ones are cut.
    auto record = [](int32_t command, std::vector<int32_t> arguments) {
        arguments.resize(11, 0);
        Bytes b = Le32(command);
        for (int32_t a : arguments) Append(b, Le32(a));
        return b;
    };
    // The int32 limits, used to push the commands' arithmetic to its edges.
    const int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
    // Command 1100 with all eleven arguments, used to set up the later commands in the second
    // seed.
    const Bytes camera = record(1100, {0, 1000, 0, -2000, 0, 0, 6000, 4500, 640, 480, 100});
    Seeds seeds;
    seeds.push_back({"angles_and_roots", Cat({record(1003, {1, 1, 0}), record(1003, {0, -1, 0}),
                                              record(1003, {-1, 0, 1000}), record(1004, {10, 1000}),
                                              record(1004, {-4, 7}), record(1003, {most, least, most})})});
    seeds.push_back({"camera_then_commands",
                     Cat({camera, record(1110, {}), record(1120, {0, 0, 10000}), record(1101, {-2000, 0, 0}),
                          record(1101, {-2000, 3000, 0}), record(1102, {0, 1000, 0}), record(1102, {0, 1000, 1}),
                          record(1130, {8999, 100, 0}), record(1130, {least, most, least})})});
    // The commands run before any 1100 record, and a 1100 with zeros in its last three arguments
    // comes late.
    seeds.push_back({"zero_scale", Cat({record(1110, {}), record(1120, {5, 6, 7}), record(1130, {9000, 100, 0}),
                                        record(1101, {0, 1, -1}), record(1102, {most, least, 0}),
                                        record(1100, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0}), record(1120, {0, 0, 0})})});
    // 1100 with the last three arguments 1, 1, -1.
    seeds.push_back({"scale_minus_one", Cat({record(1100, {least, most, least, 0, 0, 0, most, least, 1, 1, -1}),
                                             record(1130, {least, 1000, 0}), record(1120, {most, least, most})})});
    seeds.push_back({"polar_and_bounce", Cat({record(1103, {90, 1, 100}), record(1103, {1, 0, 100}),
                                              record(1103, {0, 0, most}), record(1140, {10, 5, 0, 1}),
                                              record(1140, {-100, 40, 3, 4}), record(1140, {10, 5, 0, 0}),
                                              record(1140, {most, least, most, least})})});
    // Command numbers outside the ones used above, including 0 and -1.
    seeds.push_back({"unknown_commands", Cat({record(1001, {1}), record(1005, {}), record(1099, {}),
                                              record(0, {}), record(-1, {})})});
    return seeds;
}

Seeds NetFramesSeeds() {
    // Application and instance ids are the same 16 bytes in opposite orders, so swapping them
    // gives a join that names the wrong id.
    const NetGuid app = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const NetGuid instance = {{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}};
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    Seeds seeds;
    // Host role. Two connections join and each creates a player, which become 101 and 102. Data is
    // then sent between players, one player is destroyed, and connection 0x82 sends an empty
    // frame.
    seeds.push_back({"host_join_player_and_data",
                     NetRecords(1, {{1, netc::EncodeJoin(app, instance)},
                                    {1, netc::EncodeCreatePlayer(1, "ann")},
                                    {2, netc::EncodeJoin(app, instance)},
                                    {2, netc::EncodeCreatePlayer(1, "bob")},
                                    {1, netc::EncodeData(101, 0, hello, sizeof hello)},
                                    {2, netc::EncodeData(102, 100, hello, sizeof hello)},
                                    {2, netc::EncodeData(101, 100, hello, sizeof hello)},
                                    {1, netc::EncodeDestroyPlayer(101)},
                                    {0x82, {}}})});
    // One join gives the instance id where the application id goes, the other gives the
    // application id twice.
    seeds.push_back({"host_refused_join",
                     NetRecords(1, {{1, netc::EncodeJoin(instance, instance)}, {3, netc::EncodeJoin(app, app)}})});
    // Member role, everything on connection 0. It is accepted into a session hosted by player 100,
    // then learns its own id 101 and another player 102.
    seeds.push_back({"member_accept_and_data",
                     NetRecords(0, {{0, netc::EncodeAccept(instance, 16, "session", {{100, true, "host"}})},
                                    {0, netc::EncodeCreatePlayerResult(1, 101)},
                                    {0, netc::EncodePlayerAdded({101, false, "me"})},
                                    {0, netc::EncodePlayerAdded({102, false, "other"})},
                                    {0, netc::EncodeData(100, 101, hello, sizeof hello)},
                                    {0, netc::EncodeData(102, 101, hello, sizeof hello)},
                                    {0, netc::EncodePlayerRemoved(102)}})});
    seeds.push_back({"member_rejected", NetRecords(0, {{0, netc::EncodeReject(netc::kRejectFull)}})});
    // The two discovery seeds are single frames, not records, so they have no role byte.
    seeds.push_back({"discovery_query", netc::EncodeQuery({app, 77})});
    seeds.push_back({"discovery_reply", netc::EncodeReply({app, 77, instance, 4000, 2, 16, 100, "a session"})});
    return seeds;
}

// ---- net_messages ---------------------------------------------------------------
// A byte of flags (1: start script named, 2: array script named, 4: array
// table full), then a message: a valid one of each type.
Seeds NetMessagesSeeds() {
    // Flags byte, 32-bit type, a fixed 0x1234 word, the 32-bit values, then `extra` filler bytes
    // of 0x5A.
    auto message = [](uint8_t flags, int32_t type, std::initializer_list<int32_t> values, size_t extra = 0) {
        Bytes b{flags};
        Append(b, Le32(type));
        // The same fixed word in every message.
        Append(b, Le32(0x1234));
        for (int32_t v : values) Append(b, Le32(v));
        b.resize(b.size() + extra, 0x5A);
        return b;
    };
    Seeds seeds;
    // Flags 3 names both the start and the array script.
    seeds.push_back({"start", message(3, 1, {7, 8, 9})});
    seeds.push_back({"call", message(3, 2, {2, 3})});
    // Flags 2 leaves bit 0 clear, so the start script is not named.
    seeds.push_back({"call_without_script", message(2, 2, {2, 3})});
    seeds.push_back({"reply", message(3, 3, {5})});
    // An array of words [1..2][3..5]: 12 data bytes after its 28-byte header.
    seeds.push_back({"array", message(3, 4, {5, 3, 5, 1, 2, -1, -1}, 12)});
    // Flags 7 also sets bit 2, so the array table counts as full. Eight data bytes.
    seeds.push_back({"array_table_full", message(7, 4, {3, 0, 7, 0, 0, -1, -1}, 8)});
    return seeds;
}

Seeds ProfileFileSeeds() {
    // Each seed is the whole text of a settings file.
    return {
        {"game_and_computer_sections",
         Text("[Game]\r\nHeapSize=4096\r\nPath=C:\\games\\\r\n\r\n[MyComputer]\r\nLastErrorString=none\r\n"
              "LastScript=3\r\n")},
        {"case_and_spacing",
         Text("; comment\n[game]\n  heapsize = 12 \nkey_only\n[MYCOMPUTER]\nlastscript=\n[Other]\nx=y\n")},
        {"no_final_newline", Text("[MyComputer]\nLastErrorString=[1,2] fatal")},
        {"duplicate_sections_and_odd_lines",
         Text("Key=before any section\n[Game\nHeapSize=1\n[Game]\nHeapSize=2\n[Game]\nHeapSize=3\n"
              "[MyComputer]\r\n=no key\r\nLastScript==7\r\n" +
              std::string(300, 'x') + "\n[MyComputer]\nA=B\n")},
    };
}

// ---- Room pictures ---------------------------------------------------------------------------

// Strip s of a picture `rows` high: sky, ground and a square, colours 0..15.
std::vector<uint8_t> StripPixels(int s, int rows) {
    // Eight pixels per row, row after row, rows * 8 bytes in all.
    std::vector<uint8_t> p;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 8; ++x) {
            // The top three fifths are colour 1, the rest colour 2. For 480 rows that is rows
            // 0..287 and 288..479.
            uint8_t c = y < rows * 3 / 5 ? 1 : 2;
            // Strips 30..49 get colour 3 between rows / 3 and rows / 2, a square across those
            // strips.
            if (s >= 30 && s < 50 && y >= rows / 3 && y < rows / 2) c = 3;
            // Row 5 of every 64 gets one pixel of colour 4 + s % 12, in column s % 8.
            if (y % 64 == 5 && x == s % 8) c = static_cast<uint8_t>(4 + s % 12);
            p.push_back(c);
        }
    return p;
}

// Strip s in one of the method families, in turn.
Bytes EncodedStrip(int s, int rows, int family) {
    const std::vector<uint8_t> p = StripPixels(s, rows);
    // family % 6 picks one of six encoders, so consecutive families cycle through all six.
    switch (family % 6) {
        case 0:
            return testkit::Strip(9, testkit::EncodeByteRle(p));
        case 1:
            // The delta encoder in this case gets the pixels rearranged by StripPixelsInColumns,
            // while case 5 passes them row by row.
            return testkit::Strip(16, testkit::EncodeDelta(testkit::StripPixelsInColumns(p, rows), 6));
        case 2:
            return testkit::Strip(64, testkit::EncodeRunCodec(p, 4));
        case 3:
            return testkit::Strip(134, testkit::EncodeStepCodec(p, 4));
        case 4:
            return testkit::Strip(88, testkit::EncodeRunCodec(p, 8));
        default:
            return testkit::Strip(44, testkit::EncodeDelta(p, 4));
    }
}

// The families that cost a bit or more a pixel (delta and step) take only
// every eighth strip of a tall picture, so that it stays small.
std::vector<Bytes> Strips(int count, int rows, int firstFamily = 0) {
    std::vector<Bytes> strips;
    for (int s = 0; s < count; ++s) {
        int family = firstFamily + s;
        // For pictures taller than 64 rows, any strip not on a multiple of 8 whose family is 1, 3
        // or 5 switches to family 2 * (s % 3), that is 0, 2 or 4. For example s = 9 with
        // firstFamily 0 is family 3, which becomes 0.
        if (rows > 64 && s % 8 != 0 && family % 6 != 0 && family % 6 != 2 && family % 6 != 4)
            family = 2 * (s % 3);
        // The strip number also shapes the pixels, so each strip differs even within one family.
        strips.push_back(EncodedStrip(s, rows, family));
    }
    return strips;
}

std::vector<Bytes> MaskStrips(int count, int rows, uint8_t bits) {
    std::vector<Bytes> strips;
    for (int s = 0; s < count; ++s) {
        // One mask byte per row, zero in the top half.
        std::vector<uint8_t> r(static_cast<size_t>(rows), 0);
        for (int y = rows / 2; y < rows; ++y)
            r[static_cast<size_t>(y)] = static_cast<uint8_t>(bits >> (s % 3));
        strips.push_back(testkit::EncodeMaskRle(r));
    }
    return strips;
}

Bytes Joined(const std::vector<Bytes>& blocks) {
    // Same result as Cat, but for a vector built at run time.
    Bytes out;
    for (const Bytes& b : blocks) Append(out, b);
    return out;
}

// ---- room_change -----------------------------------------------------------------------------
// Raw form (first byte even): the room payload's length (2 bytes), the
// "RMDA" payload, the "RMIM" payload. Blocks form (odd): records whose
// selector names the block (14 room blocks, "OBCD"+"CDHD", "OBIM"+"IMHD",
// "RMIH", "IM00").

testkit::ObjectSpec RoomObject(uint16_t number, uint16_t x, uint16_t y, int states) {
    testkit::ObjectSpec o;
    o.number = number;
    o.x = x;
    o.y = y;
    // Every object is 32 x 24, the size of its 4-strip, 24-row images.
    o.width = 32;
    o.height = 24;
    // Verb 1 only ends; verb 7 pushes 1 and then ends.
    o.verbs = {{1, {kOpEndScript}}, {7, {kOpPushByte, 1, kOpEndScript}}};
    // One image per state. State s starts its strips at family s, so two states are encoded
    // differently.
    for (int s = 0; s < states; ++s)
        o.images.push_back(testkit::StripPictureBlocks(Strips(4, 24, s), {MaskStrips(4, 24, 0x0F)}));
    o.hotSpots = {{2, 3}, {4, 5}};
    return o;
}

testkit::RoomBuilder ChangeRoom() {
    // Room 1, named "lobby", on disc 1.
    testkit::RoomBuilder r(1, "lobby", 1);
    testkit::ScriptAssembler code;
    code.PushByte(1).PushByte(2).Add().EndScript();
    // The entry, exit and local script 2049 all carry the same four-instruction code; script 2051
    // just ends.
    r.EntryCode(code.Finish()).ExitCode(code.Finish());
    r.LocalScript(2049, code.Finish()).LocalScript(2051, {kOpEndScript});
    r.Palettes({Rgb(1), Rgb(2)});
    r.AddObject(RoomObject(3, 40, 80, 2)).AddObject(RoomObject(7, 200, 160, 1));
    // Zero states, so no images. Its parent is 1 with parent state 1.
    testkit::ObjectSpec child = RoomObject(9, 48, 88, 0);
    child.parent = 1;
    child.parentState = 1;
    r.AddObject(child);
    r.Polygons({{.id = 1, .corners = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}}});
    // Two scale tables; the first, {255, 100, 128, 400}, is repeated in the SCAL record below.
    r.ScaleTables({{255, 100, 128, 400}, {200, 0, 50, 479}});
    // A degenerate box 0 and a floor box across rows 300..479, with a route from box 1 to itself.
    r.BoxSet({testkit::RectBox(0, 0, 0, 0), testkit::RectBox(0, 300, 639, 479)}, {{}, {{1, 1, 1}}});
    r.TransparentColour(5);
    return r;
}

Bytes RawRoomInput(const testkit::RoomBuilder& r) {
    // Raw form: an even first byte 0, the room payload's 16-bit length, the room payload, then the
    // room image payload.
    const Bytes room = Payload(r.MakeRoomBlock());
    return Cat({Bytes{0}, Le16(static_cast<int>(room.size())), room, Payload(r.MakeRoomImageBlock())});
}

Seeds RoomChangeSeeds() {
    Seeds seeds;
    seeds.push_back({"room_with_objects_boxes_scripts", RawRoomInput(ChangeRoom())});
    {
        testkit::RoomBuilder r(1, "strips", 1);
        // 80 strips of 8 pixels give 640 columns. With 48 rows, Size(640, 48) matches the strips.
        r.Palettes({Rgb(3)}).StripPicture(Strips(80, 48, 0), {MaskStrips(80, 48, 0xF0)}).Size(640, 48);
        seeds.push_back({"strip_picture_short_room", RawRoomInput(r)});
    }
    {
        // Selectors: 0 RMHD 1 EXCD 2 ENCD 3 POLD 4 BOXD 5 BOXM 6 SCAL 7 LSCR
        // 8 LSC2 9 PALS 10 TRNS 11 OBCD 12 OBIM 13 CYCL 14 OBCD+CDHD
        // 15 OBIM+IMHD 16 RMIH 17 IM00.
        Bytes pold = Le32(1);
        Append(pold, Cat({Le32(1), Le32(4), Le32(0), Le32(0), Le32(50), Le32(0), Le32(50), Le32(50), Le32(0),
                          Le32(50)}));
        Bytes scal;
        // Sixteen 16-bit values; the first four match ChangeRoom's first scale table and the rest
        // are 0.
        for (int v : {255, 100, 128, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) Append(scal, Le16(v));
        const Bytes boxd =
            Payload(testkit::MakeBoxd({testkit::RectBox(0, 0, 0, 0), testkit::RectBox(0, 200, 639, 479)}));
        const Bytes boxm = Payload(testkit::MakeBoxm({{}, {{1, 1, 1}}}));
        // Script number 2050, then a single end-script byte as its code.
        Bytes lsc2 = Le32(2050);
        lsc2.push_back(kOpEndScript);
        // One palette entry of 48 bytes instead of 768.
        const Bytes smallPalette = testkit::MakeWrap({MakeBlock(testkit::kPaletteEntryTag, Bytes(48, 7))});
        // First byte 1 is odd, so this is the blocks form. Selectors 7, 11, 12 and 13 are left
        // out.
        const Bytes input = Cat({Bytes{1}, Records({{0, Rmhd(640, 480, 2)},
                                                    {2, Bytes{kOpPushByte, 3, kOpEndScript}},
                                                    {1, Bytes{kOpEndScript}},
                                                    {3, pold},
                                                    {4, boxd},
                                                    {5, boxm},
                                                    {6, scal},
                                                    {8, lsc2},
                                                    {9, smallPalette},
                                                    {10, Bytes{5}},
                                                    {14, Cdhd(3, 8, 16, 16, 16)},
                                                    {15, Imhd(3, 1, 0, 1)},
                                                    {14, Cdhd(4, 100, 16, 8, 8)},
                                                    {15, Imhd(4, 0, 0, 1)},
                                                    {16, Le16(0)},
                                                    {17, MakeBlock("BMAP", {150, 4})}})});
        seeds.push_back({"records_of_every_block", input});
    }
    return seeds;
}

// ---- room_picture ------------------------------------------------------------------------------
// Byte 0: depth planes (mod 6), bit 6 the strips form, bit 5 a "TMSK" in
// it, bit 7 the object's flags; byte 1: the object's state and scroll;
// bytes 2 and 3: its place and size (x = b2 % 96 strips, width b2 / 96 +
// (b3 >> 6) * 2 strips, y = b3 % 64 and height 1 + b3 % 8 units of 8
// rows); bytes 4 and 5: the "IM00" payload's length; then "IM00", then the
// object's "OBIM" payload.

Bytes RoomPictureInput(uint8_t first, uint8_t stateScroll, uint8_t place, uint8_t size, const Bytes& im00,
                       const Bytes& obim) {
    // Four parameter bytes, then the IM00 length as 16 bits, then IM00 and OBIM back to back.
    return Cat({Bytes{first, stateScroll, place, size}, Le16(static_cast<int>(im00.size())), im00, obim});
}

// The strips form cuts the bytes into equal pieces: strips padded to one
// length line up with them.
Bytes EqualStrips(const std::vector<Bytes>& strips) {
    // Pads every strip with zeros to the longest one. Strips of 30 and 42 bytes both become 42.
    size_t longest = 0;
    for (const Bytes& s : strips) longest = std::max(longest, s.size());
    Bytes out;
    for (Bytes s : strips) {
        s.resize(longest, 0);
        Append(out, s);
    }
    return out;
}

Seeds RoomPictureSeeds() {
    Seeds seeds;
    // Object at strip 2, 3 strips wide, rows 24..55 (4 units): place 98,
    // size 67.
    const Bytes objectPicture =
        Cat({MakeBlock("IMHD", Imhd(3, 2, 0, 2)),
             testkit::MakeObjectStateImage(
                 1, testkit::StripPictureBlocks(Strips(3, 32, 2), {MaskStrips(3, 32, 0x3C)})),
             testkit::MakeObjectStateImage(2, {MakeBlock("BMAP", Cat({Bytes{8}, RleRows(24, 32)}))})});
    // Place 98 gives x = 98 % 96 = 2 strips; size 67 gives a width of 98 / 96 + (67 >> 6) * 2 = 1
    // + 2 = 3 strips, y = 67 % 64 = 3 units, and height 1 + 67 % 8 = 4 units. First byte 2: two
    // depth planes, whose masks the picture supplies.
    seeds.push_back(
        {"strips_two_planes_object_state1",
         RoomPictureInput(2, 1, 98, 67,
                          Joined(testkit::StripPictureBlocks(
                              Strips(80, 480, 0), {MaskStrips(80, 480, 0x0F), MaskStrips(80, 480, 0xF0)})),
                          objectPicture)});
    // First byte 0x80 | 1: one depth plane and bit 7's object flags. The strip blocks get a third
    // argument built from 0xF0 masks.
    seeds.push_back(
        {"strips_with_tmsk_or_object_state2",
         RoomPictureInput(0x80 | 1, 2 | 0x10, 98, 67,
                          Joined(testkit::StripPictureBlocks(Strips(80, 480, 3), {MaskStrips(80, 480, 0x81)},
                                                             MaskStrips(80, 480, 0xF0))),
                          objectPicture)});
    {
        // The first 40 rows coded; the rest of the data reads as nothing.
        std::vector<uint8_t> room(static_cast<size_t>(640) * 40);
        // Rows 0..29 are colour 1. Rows 30..39 take 2 + x / 160, so four bands of 2..5 across the
        // 640 columns.
        for (size_t i = 0; i < room.size(); ++i)
            room[i] = static_cast<uint8_t>((i / 640) < 30 ? 1 : 2 + (i % 640) / 160);
        // The step-coded room, behind a method byte of 134.
        const Bytes bmap = MakeBlock("BMAP", Cat({Bytes{134}, testkit::EncodeStepCodec(room, 4)}));
        // One depth plane given by MakeDepthPlane. Its 0x55 masks cover all 480 rows even though
        // the bitmap codes only 40.
        seeds.push_back({"step_bitmap_with_plane",
                         RoomPictureInput(1, 2 | 0x20, 98, 67,
                                          Cat({bmap, testkit::MakeDepthPlane(1, MaskStrips(80, 480, 0x55))}),
                                          objectPicture)});
    }
    // Place 96 + 5 gives x 5 and 1 strip; size 64 + 7 gives y 7, a width of 1 + 1 * 2 = 3 strips,
    // and a height of 1 + 7 = 8 units.
    seeds.push_back(
        {"fill_bitmap", RoomPictureInput(0, 1, 96 + 5, 64 + 7, MakeBlock("BMAP", {150, 9}), objectPicture)});
    // The strips form: the room's strips and the object's strips cut from
    // equal pieces.
    seeds.push_back({"strips_form_with_mask",
                     RoomPictureInput(0x40 | 0x20 | 2, 3, 98, 67, EqualStrips(Strips(80, 480, 0)),
                                      EqualStrips(Strips(8, 32, 1)))});
    return seeds;
}

// ---- save_file and state_image -------------------------------------------------------------------
// Patches of the busy game's own save (or state image), as the targets
// make it: the first four bytes an offset, the rest written over the good
// file there.

struct BusyGame {
    // Both are taken from one running game, so the save and the state image describe the same
    // moment.
    Bytes saveFile;
    Bytes stateImage;
};

BusyGame StartBusy() {
    BusyGame b;
    // Static, so the clock lives after StartBusy returns, for the rest of the run.
    static testkit::FakeClock clock(5000);
    // The clock must start before the game, so a failure stops everything here.
    if (!InitClock()) throw std::runtime_error("no clock");
    testkit::StartBusyGame(testkit::MakeTempDir("seed_busy_game"), clock, 40);
    // Sets actor 3's name glob before saving, so the save holds a string glob.
    StoreStringGlob(kGlobActorName, 3, "Zed");
    b.saveFile = BuildSaveFile();
    // The state image is written into b.stateImage, after the save file is built.
    SaveLoadState(kSaveStateMode, b.stateImage);
    return b;
}

size_t Find(const Bytes& in, const std::string& tag, size_t from = 0) {
    // Searches from `from` on. `from` must not exceed in.size().
    const auto it = std::search(in.begin() + static_cast<long>(from), in.end(), tag.begin(), tag.end());
    return it == in.end() ? std::string::npos : static_cast<size_t>(it - in.begin());
}

// The end is clamped to the size, so asking for more bytes than remain returns only what is there.
// `at` must not be past the end.
Bytes Slice(const Bytes& in, size_t at, size_t n) {
    return Bytes(in.begin() + static_cast<long>(at),
                 in.begin() + static_cast<long>(std::min(in.size(), at + n)));
}

Seeds SaveFileSeeds(const Bytes& good) {
    Seeds seeds;
    // The file's first 24 bytes written over themselves, so the patched file is still the good
    // one.
    seeds.push_back({"unchanged", Patch(0, Slice(good, 0, 24))});
    // The image's middle rewritten with its own bytes shifted by one.
    {
        // Writes bytes at + 1..at + 16 over at..at + 15, shifting them by one. For a 3000-byte
        // file, offset 1000 receives bytes 1001..1016.
        const size_t at = good.size() / 3;
        Bytes shifted = Slice(good, at + 1, 16);
        seeds.push_back({"state_bytes_shifted", Patch(static_cast<uint32_t>(at), shifted)});
    }
    // The first held glob renumbered, and its modified flag cleared.
    if (const size_t hbgl = Find(good, "HBGL"); hbgl != std::string::npos) {
        // Five bytes starting 12 bytes after the first "HBGL" tag. Byte 2 goes up by one and byte
        // 4 is cleared. The seed is made only when the tag is found.
        Bytes fields = Slice(good, hbgl + 12, 5);
        fields[2] = static_cast<uint8_t>(fields[2] + 1);
        fields[4] = 0;
        seeds.push_back({"held_glob_renumbered", Patch(static_cast<uint32_t>(hbgl + 12), fields)});
    }
    // A directory-glob entry's age byte changed.
    if (const size_t dbgl = Find(good, "DBGL"); dbgl != std::string::npos)
        seeds.push_back({"disk_glob_age", Patch(static_cast<uint32_t>(dbgl + 12), Bytes{0x81})});
    // The whole form adds 4 bytes, so a file of at most 60000 bytes stays below WriteSeeds' 64 KB
    // limit.
    if (good.size() <= 60000) seeds.push_back({"whole_file", Whole(good)});
    seeds.push_back(
        {"whole_file_cut_short", Whole(Slice(good, 0, std::min<size_t>(good.size() / 2, 30000)))});
    return seeds;
}

Seeds StateImageSeeds(const Bytes& good) {
    Seeds seeds;
    // A 16-byte patch of the image onto itself, leaving it unchanged.
    seeds.push_back({"unchanged", Patch(0, Slice(good, 0, 16))});
    // The same one-byte shift as the save seed's, at the middle of the image.
    seeds.push_back({"middle_bytes_shifted",
                     Patch(static_cast<uint32_t>(good.size() / 2), Slice(good, good.size() / 2 + 1, 16))});
    // Zeroes the image's last 64 bytes.
    seeds.push_back({"tail_zeroed", Patch(static_cast<uint32_t>(good.size() - 64), Bytes(64, 0))});
    // Included only within the same 60000-byte limit as the whole save file.
    if (good.size() <= 60000) seeds.push_back({"whole_image", Whole(good)});
    seeds.push_back(
        {"whole_image_cut_short", Whole(Slice(good, 0, std::min<size_t>(good.size() - 1, 30000)))});
    return seeds;
}

// ---- screen_rle ------------------------------------------------------------------------------------
// Screen 0's top / 2 and x offset / 8, the rectangle x1, y1, x2, y2, then
// the array's codes.

Seeds ScreenRleSeeds() {
    // Two bytes (top / 2 and x offset / 8), then the four corners as 32-bit values, 18 bytes
    // before the codes.
    auto rect = [](uint8_t top, uint8_t offset, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        return Cat({Bytes{top, offset}, Le32(x1), Le32(y1), Le32(x2), Le32(y2)});
    };
    Seeds seeds;
    // Repeats and literals that fill a 20 x 3 rectangle, one row a code group.
    seeds.push_back({"runs_and_literals",
                     Cat({rect(20, 3, 100, 60, 119, 62), Bytes{39, 7}, Bytes{17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                          Bytes{19, 4, 17, 5}, Bytes{0}})});
    // Rows above the band and columns left of the screen.
    seeds.push_back({"outside_the_band", Cat({rect(40, 0, -30, 70, 10, 90), Bytes{255, 9, 255, 9, 255, 9, 0}})});
    // A literal group cut short by the array's end.
    seeds.push_back({"short_codes", Cat({rect(0, 80, 630, 470, 700, 479), Bytes{31, 3, 200, 1, 2}})});
    // Reversed rectangle: nothing drawn.
    seeds.push_back({"no_rows", Cat({rect(0, 0, 50, 50, 40, 60), Bytes{19, 1, 0}})});
    return seeds;
}

// ---- screen_drawing --------------------------------------------------------------------------------
// Byte 0: screen 0's top / 2; then records of a selector and five 32-bit
// operands.

Bytes DrawRecord(uint8_t selector, int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) {
    // 21 bytes: the selector and five 32-bit operands.
    return Cat({Bytes{selector}, Le32(a), Le32(b), Le32(c), Le32(d), Le32(e)});
}

Seeds ScreenDrawingSeeds() {
    Seeds seeds;
    // Top 0. Boxes (one of them partly off screen), pixels, lines including one with bit 3 set in
    // its selector, and a selector-4 record reaching far outside the screen.
    seeds.push_back(
        {"boxes_pixels_lines",
         Cat({Bytes{0}, DrawRecord(0, 10, 10, 200, 120, 7), DrawRecord(0, 600, 400, 700, 500, 3),
              DrawRecord(1, 5, 5, 9, 0, 0), DrawRecord(2, 5, 5, 0, 0, 0), DrawRecord(3, 0, 0, 639, 479, 12),
              DrawRecord(3 | 8, 10, 400, 300, 20, 1), DrawRecord(4, -100, -50, 900, 700, 0)})});
    seeds.push_back(
        {"image_lines_and_fills",
         Cat({Bytes{20}, DrawRecord(3 | 16, 20, 30, 120, 60, 0), DrawRecord(3 | 16, 50, 50, 60, 200, 1),
              DrawRecord(0, 100, 100, 300, 300, 9), DrawRecord(5, 150, 150, 0, 0, 4),
              DrawRecord(5 | 8, 5, 5, 0, 0, (200 << 16) | 300)})});
    // Selector 6 fills, one with bit 3 set, with pattern operands such as 0x5555 and -1.
    seeds.push_back({"bitmap_fills", Cat({Bytes{0}, DrawRecord(6, 31, 20, 5, 7, 0x5555),
                                          DrawRecord(6 | 8, 63, 63, 0x2020, 0x1010, 0x0F0F0F0F),
                                          DrawRecord(6, 7, 3, 2, 1, -1)})});
    // A line in the image mode with image 2, which does not exist: a fatal
    // report.
    seeds.push_back(
        {"line_with_missing_image", Cat({Bytes{0}, DrawRecord(3 | 16, 20, 30, 120, 60, 1 << 16 | 1)})});
    // Top byte 100 moves the band. Colours -1, -2 and 2 go through the same operands as the
    // others.
    seeds.push_back({"lower_band_special_colours",
                     Cat({Bytes{100}, DrawRecord(0, 0, 250, 639, 479, -1), DrawRecord(1, 10, 300, -2, 0, 0),
                          DrawRecord(3 | 8, 0, 210, 100, 300, 2), DrawRecord(5, 320, 300, 0, 0, 6)})});
    return seeds;
}

// ---- Sounds -------------------------------------------------------------------------------------------

Bytes CommandList() {
    using testkit::SoundCommandWord;
    // Four records, at times 0, 200, 600 and 900, each a program of command words with their
    // arguments. The 0x40 word in the third has the extra flag set.
    return testkit::MakeSoundCommandList(
        {{0, testkit::MakeSoundProgram({{SoundCommandWord(0x20), {3, 5}}, {SoundCommandWord(0x10), {7}}})},
         {200, testkit::MakeSoundProgram({{SoundCommandWord(0x30), {3, 2}}, {SoundCommandWord(0x60), {4}}})},
         {600, testkit::MakeSoundProgram({{SoundCommandWord(0x40, true), {3, 4}},
                                          {SoundCommandWord(0x50), {3, 3}},
                                          {SoundCommandWord(0x38), {3, 1}},
                                          {SoundCommandWord(0x68), {4}}})},
         {900,
          testkit::MakeSoundProgram({{SoundCommandWord(0x00), {}}, {SoundCommandWord(0x20), {25, 1}}})}});
}

Seeds SoundCommandListSeeds() {
    using testkit::SoundCommandWord;
    Seeds seeds;
    // Every record fires before the list is appended to itself.
    seeds.push_back({"four_records", CommandList()});
    // A record that has not fired is kept: the list appended to itself then
    // does not fit, a fatal report.
    seeds.push_back({"unfired_record_overflows_append",
                     testkit::MakeSoundCommandList(
                         {{0, testkit::MakeSoundProgram({{SoundCommandWord(0x20), {1, 1}}})},
                          {5000, testkit::MakeSoundProgram({{SoundCommandWord(0x60), {1}}})}})});
    // A single record at time 1 running every command word used elsewhere, one after another.
    seeds.push_back(
        {"one_record_every_command",
         testkit::MakeSoundCommandList({{1, testkit::MakeSoundProgram({{SoundCommandWord(0x20), {0, 100}},
                                                                       {SoundCommandWord(0x30), {0, 5}},
                                                                       {SoundCommandWord(0x38), {0, 2}},
                                                                       {SoundCommandWord(0x40), {0, 3}},
                                                                       {SoundCommandWord(0x50), {0, 7}},
                                                                       {SoundCommandWord(0x60), {0}},
                                                                       {SoundCommandWord(0x68), {1}},
                                                                       {SoundCommandWord(0x20, true), {2, 0}},
                                                                       {SoundCommandWord(0x10), {9}}})}})});
    // The first record's length is given as 10, in place of the length of its program.
    seeds.push_back({"record_length_given_short",
                     testkit::MakeSoundCommandList(
                         {{0, testkit::MakeSoundProgram({{SoundCommandWord(0x20), {1, 1}}}), uint16_t{10}},
                          {10, testkit::MakeSoundProgram({{SoundCommandWord(0x60), {1}}})}})});
    return seeds;
}

// Samples whose last two bytes give the target's start offset.
Bytes SamplesEndingIn(size_t n, int offset) {
    // 128 ± 60, alternating every 20 samples: 68 for the first 20, 188 for the next 20, and so on.
    Bytes s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(128 + 60 * ((i / 20) % 2 ? 1 : -1));
    // The last two bytes hold the offset, high byte first, so 256 gives 1 then 0. `n` must be at
    // least 2.
    s[n - 2] = static_cast<uint8_t>(offset >> 8);
    s[n - 1] = static_cast<uint8_t>(offset);
    return s;
}

Seeds SoundGlobSeeds() {
    Seeds seeds;
    // 2000 samples ending in offset 0, with the shared command list.
    seeds.push_back({"digi_with_commands", testkit::MakeDigiSound({.samples = SamplesEndingIn(2000, 0),
                                                                   .commandList = CommandList()})});
    seeds.push_back(
        {"talk_from_offset",
         testkit::MakeDigiSound({.tag = "TALK", .rate = 22050, .samples = SamplesEndingIn(1500, 256)})});
    seeds.push_back(
        {"xsou_16bit_stereo", testkit::MakeExtendedSound({.frames = 400,
                                                          .rate = 22050,
                                                          .bits = 16,
                                                          .channels = 2,
                                                          .samples = SamplesEndingIn(1600, 0),
                                                          .header2 = std::pair<uint8_t, uint32_t>{1, 5}})});
    {
        // A whole WAVE image used as the samples, with two zero bytes after it, so the start
        // offset read from the last two bytes is 0.
        Bytes samples = testkit::MakeWaveImage(11025, 1, 8, Bytes(800, 140));
        samples.push_back(0);
        samples.push_back(0);
        seeds.push_back(
            {"xsou_wave_image", testkit::MakeExtendedSound({.frames = static_cast<uint32_t>(samples.size()),
                                                            .samples = samples,
                                                            .commandList = CommandList()})});
    }
    {
        // WAVEFORMATEX fields: PCM format 1, one channel, 11025 samples per second, 22050 bytes
        // per second, block align 2 and 16 bits, so the bytes per second match rate times block
        // align.
        Bytes wfex = Cat({Le16(1), Le16(1), Le32(11025), Le32(22050), Le16(2), Le16(16)});
        Bytes samples = SamplesEndingIn(1000, 0);
        // Two zero bytes after the fields, where WAVEFORMATEX has its extra-size word.
        wfex.push_back(0);
        wfex.push_back(0);
        seeds.push_back({"digi_wave_format_16bit",
                         testkit::MakeDigiSound({.bits = 16, .samples = samples, .waveFormat = wfex})});
    }
    return seeds;
}

Seeds SpooledSoundSeeds() {
    Seeds seeds;
    // 12000 samples with the shared command list.
    seeds.push_back(
        {"streamed_with_commands", testkit::MakeStreamedSound(SamplesEndingIn(12000, 0), CommandList())});
    // Ends in offset 0x0400, so play starts 1024 bytes in.
    seeds.push_back(
        {"streamed_plain_from_offset", testkit::MakeStreamedSound(SamplesEndingIn(9000, 0x0400))});
    seeds.push_back({"streamed_short", testkit::MakeStreamedSound(SamplesEndingIn(300, 0))});
    // The header block under another tag: a fatal report.
    {
        // Byte 8 is the first tag byte of the first child, just past the container's 8-byte
        // header.
        Bytes bad = testkit::MakeStreamedSound(SamplesEndingIn(400, 0));
        bad[8] = 'X';
        seeds.push_back({"header_tag_damaged", bad});
    }
    return seeds;
}

Seeds WaveImageSeeds() {
    Seeds seeds;
    // Three plain PCM images with differing rates, channel counts and sample widths. The last one
    // has an odd rate.
    seeds.push_back({"mono_8bit_11025", testkit::MakeWaveImage(11025, 1, 8, SamplesEndingIn(1000, 0))});
    seeds.push_back({"stereo_16bit_44100", testkit::MakeWaveImage(44100, 2, 16, SamplesEndingIn(4000, 0))});
    seeds.push_back({"mono_16bit_odd_rate", testkit::MakeWaveImage(8000, 1, 16, SamplesEndingIn(502, 0))});
    {
        // A list chunk before the format, and an odd-sized chunk padded.
        Bytes chunks = Cat({Text("LIST"), Le32(5), Text("INFOx"), Bytes{0}});
        const Bytes wave = testkit::MakeWaveImage(22050, 2, 8, Bytes(301, 100));
        // Skips the 12-byte RIFF header ("RIFF", size, "WAVE") of a generated image and keeps its
        // chunks after the LIST chunk.
        Append(chunks, Bytes(wave.begin() + 12, wave.end()));
        // The RIFF size counts "WAVE" plus every chunk, hence 4 + chunks.size().
        seeds.push_back({"list_chunk_first", Cat({Text("RIFF"), Le32(static_cast<int64_t>(4 + chunks.size())),
                                                  Text("WAVE"), chunks})});
    }
    // Compressed images, each a short tone written by libav's encoder, and
    // broken ones: a stream cut inside a block, noise as MP3, and formats
    // that libavcodec refuses.
    using testkit::WaveCodec;
    const std::pair<const char*, WaveCodec> codecs[] = {{"ima_adpcm", WaveCodec::kImaAdpcm},
                                                         {"ms_adpcm", WaveCodec::kMsAdpcm},
                                                         {"mulaw", WaveCodec::kMuLaw},
                                                         {"alaw", WaveCodec::kALaw},
                                                         {"mp3", WaveCodec::kMp3}};
    for (const auto& [name, codec] : codecs) {
        // MS ADPCM and MP3 get two channels and the rest one.
        const uint16_t channels = codec == WaveCodec::kMsAdpcm || codec == WaveCodec::kMp3 ? 2 : 1;
        const Bytes image = testkit::EncodeWave(codec, 22050, channels, testkit::MakeTone(22050, channels, 1200));
        // An empty result means the encoder is unavailable, which stops the run instead of writing
        // an empty seed.
        if (image.empty()) throw std::runtime_error(std::string("no encoder for the seed ") + name);
        seeds.push_back({name, image});
    }
    const std::vector<int16_t> tone = testkit::MakeTone(11025, 1, 1500);
    {
        Bytes cut = testkit::EncodeWave(WaveCodec::kImaAdpcm, 11025, 1, tone);
        // Drops the last 200 bytes of a valid IMA ADPCM image.
        cut.resize(cut.size() - 200);
        seeds.push_back({"ima_adpcm_image_cut", cut});
    }
    Bytes noise(1500);
    uint32_t x = 7;
    // A linear congruential sequence from seed 7. Each byte is the top 8 bits of the 32-bit state.
    for (uint8_t& v : noise) v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    // Format tag 0x0055 (MP3 in WAVE) with noise as its data.
    seeds.push_back({"mp3_noise", testkit::MakeWaveFile({.formatTag = 0x0055, .channels = 1}, noise)});
    // Format tag 0x0011 (IMA ADPCM) with a block align of 256 and 0 bits per sample.
    seeds.push_back({"ima_adpcm_zero_bits", testkit::MakeWaveFile({.formatTag = 0x0011, .channels = 1,
                                                                   .blockAlign = 256, .bits = 0}, noise)});
    // Format tag 0x0002 (MS ADPCM) with block align 0xFFFF and 32 bytes of 0xFF in its extra data.
    seeds.push_back({"ms_adpcm_huge_block", testkit::MakeWaveFile({.formatTag = 0x0002, .channels = 2,
                                                                   .blockAlign = 0xFFFF, .bits = 4,
                                                                   .extra = Bytes(32, 0xFF)}, noise)});
    return seeds;
}

// ---- sprites ------------------------------------------------------------------------------------------
// A patch count and 4-byte patches of the saved tables (region, offset,
// value), then operations of an operation byte and four argument bytes
// (operation 43 takes the length in its first two arguments and that many
// following bytes as the blocks of image 3).

class SpriteOps {
public:
    explicit SpriteOps(std::vector<std::array<uint8_t, 4>> patches = {}) {
        // The patch count as one byte, then four bytes per patch. Patches therefore come before
        // every operation.
        out_.push_back(static_cast<uint8_t>(patches.size()));
        for (const auto& p : patches) out_.insert(out_.end(), p.begin(), p.end());
    }
    SpriteOps& Op(uint8_t op, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
        // Exactly five bytes per operation; unused arguments are 0.
        out_.insert(out_.end(), {op, a, b, c, d});
        return *this;
    }
    // Image numbers are written as image + 1 (the target takes b % 5 - 1).
    static uint8_t Image(int image) { return static_cast<uint8_t>(image + 1); }
    // Negative values become their byte pattern through int8_t, so -20 gives 236.
    static uint8_t Value(int v) { return static_cast<uint8_t>(static_cast<int8_t>(v)); }
    SpriteOps& MakeImage(const Bytes& blocks) {
        // The length goes into the first two arguments, low byte first. The block bytes follow the
        // five-byte operation.
        Op(43, static_cast<uint8_t>(blocks.size()), static_cast<uint8_t>(blocks.size() >> 8));
        Append(out_, blocks);
        return *this;
    }
    // The frame's passes, with a dirty band when dirty.
    SpriteOps& Frame(bool dirty = false) { return Op(40, dirty ? 1 : 0, Value(10), Value(40)); }
    const Bytes& Finish() const { return out_; }

private:
    Bytes out_;
};

SpriteOps& ShowSprite(SpriteOps& s, uint8_t n, int image, int x, int y, uint8_t group) {
    // Six operations in a fixed order: image (3), position (0), group (2), then 12 and 11 with 1,
    // then 20. Position uses Value, so negative coordinates wrap to bytes.
    return s.Op(3, n, SpriteOps::Image(image))
        .Op(0, n, SpriteOps::Value(x), SpriteOps::Value(y))
        .Op(2, n, group)
        .Op(12, n, 1)
        .Op(11, n, 1)
        .Op(20, n);
}

Seeds SpritesSeeds() {
    Seeds seeds;
    {
        SpriteOps s;
        // Sprites 1 and 2 join group 1 with images 1 and 2, before the operations and frames that
        // follow.
        ShowSprite(s, 1, 1, 10, 20, 1);
        ShowSprite(s, 2, 2, 40, 30, 1);
        s.Op(5, 1, 2).Op(19, 1, 3).Op(6, 2, 2).Op(8, 2, 1).Op(10, 1, 1).Frame().Op(1, 1, 1, 0).Frame(true);
        s.Op(41, 0, SpriteOps::Value(3), SpriteOps::Value(5), 0)
            .Op(42, 1, 0, 0, 2)
            .Op(17, 1)
            .Op(18, 2)
            .Op(47, 1);
        // Operation 38 and one more frame end the seed.
        s.Op(38).Frame();
        seeds.push_back({"two_sprites_in_a_group", s.Finish()});
    }
    {
        SpriteOps s;
        // Sprite 3 shown at x -20, written as 236. The group operations that follow address group
        // 2.
        ShowSprite(s, 3, 1, -20, 50, 2);
        s.Op(22, 2, SpriteOps::Value(5)).Op(23, 2, 1, 1).Op(24, 2, 0, 0, 60).Op(26, 2, 3).Op(27, 2, 2);
        s.Op(28, 2, 1)
            .Op(29, 2, 1)
            .Op(31, 2, SpriteOps::Value(-1))
            .Op(32, 2, 1, 2)
            .Op(35, 2, SpriteOps::Image(2));
        s.Op(36, 2, 1)
            .Op(37, 2)
            .Op(46, 2, SpriteOps::Image(1))
            .Frame()
            .Op(25, 2)
            .Op(33, 2, 3)
            .Op(34, 3)
            .Frame();
        seeds.push_back({"group_scales_clips_members", s.Finish()});
    }
    {
        SpriteOps s;
        // Sprite 4 at (0, 0) in group 0.
        ShowSprite(s, 4, 1, 0, 0, 0);
        s.Op(4, 4, SpriteOps::Value(3), SpriteOps::Image(1), SpriteOps::Image(2))
            .Op(19, 4, 1)
            .Frame()
            .Frame();
        s.Op(7, 4, 45).Op(9, 4, 1).Op(13, 4, 1).Op(14, 4, SpriteOps::Image(2));
        s.Op(44, 4, SpriteOps::Image(1)).Op(45, 4, 3, 1, 4).Frame().Op(16, 4).Op(39).Op(21);
        seeds.push_back({"image_lists_and_classes", s.Finish()});
    }
    {
        // Image 3 made from blocks, then shown; the tables patched first.
        SpriteOps s({{0, 8, 0, 1}, {1, 4, 0, 2}, {2, 0, 0, 0}});
        ImageBytes b;
        // Two states, a 12 x 8 run-length one with a spot and a 4 x 4 raw one. They become image 3
        // through operation 43.
        b.NextState()
            .Header(1, 12, 8)
            .Data(RleRows(12, 8))
            .Spot(2, 2)
            .NextState()
            .Header(0, 4, 4)
            .Data(RawPixels(4, 4));
        s.MakeImage(b.Finish());
        // Sprite 5 shows image 3, made by the MakeImage call just above; the two must run in this
        // order.
        ShowSprite(s, 5, 3, 30, 30, 1);
        s.Op(5, 5, 1).Frame().Op(38).Frame();
        seeds.push_back({"made_image_and_patched_tables", s.Finish()});
    }
    return seeds;
}

// ---- talk_text ------------------------------------------------------------------------------------------
// Ten settings bytes (x, y, right limit, flags, variable 48, actor bytes),
// then zero-terminated messages.

Bytes TalkSettings(int x, int y, int limit, uint8_t flags, uint8_t var48, uint8_t a8, uint8_t a9) {
    // Three 16-bit values (x, y, right limit), then four single bytes, ten in all.
    return Cat({Le16(x), Le16(y), Le16(limit), Bytes{flags, var48, a8, a9}});
}

// Each message is followed by a zero byte, so an empty string adds just 0.
Bytes Messages(const std::vector<std::string>& texts) {
    Bytes out;
    for (const std::string& t : texts) {
        Append(out, Text(t));
        out.push_back(0);
    }
    return out;
}

Seeds TalkTextSeeds() {
    Seeds seeds;
    // Narrator settings (x 100, y 50, limit 600, no flags), with one line long enough to wrap.
    seeds.push_back(
        {"narrator_three_lines", Cat({TalkSettings(100, 50, 600, 0, 4, 3, 10),
                                      Messages({"Hello there, this is a line that wraps past the limit.",
                                                "Two\x7Fnlines", "Wait\x7Fwfor it"})})});
    // Flags 1 | 2 | 16 | 32, centred at (320, 200).
    seeds.push_back({"actor_centred_over_head",
                     Cat({TalkSettings(320, 200, 300, 1 | 2 | 16 | 32, 2, 140, 60),
                          Messages({"I walked in\x7Fhand stayed.", "Continued\rafter a return", "x"})})});
    seeds.push_back(
        {"waits_and_newlines", Cat({TalkSettings(20, 400, 630, 4 | 8 | 16, 1, 20, 255),
                                    Messages({"one\x7Fwtwo\x7Fwthree", "\x7Fn", "A\x7FnB\x7FhC"})})});
    // A talkie token starts a speech sound, which this room has none of: a
    // fatal report.
    seeds.push_back(
        {"talkie_tokens", Cat({TalkSettings(20, 400, 630, 16, 1, 20, 255), Messages({"A\x7Ftname\x7F B",
                                                                                     "A\x7FT12,34\x7F"
                                                                                     "B"})})});
    // x 630 and y 470 with a right limit of 5, well left of x.
    seeds.push_back(
        {"edge_of_screen_narrow_limit",
         Cat({TalkSettings(630, 470, 5, 1, 15, 0, 0), Messages({"Right at the edge of the screen", "!"})})});
    return seeds;
}

// ---- video_clip -----------------------------------------------------------------------------------------
// The target (0 screen, 1 background, 2 an image), then the clip file.

Seeds VideoClipSeeds(const std::string& folder) {
    // Every clip is written to the same scratch path and read back at once, so calls must not
    // overlap.
    auto clip = [&](const testkit::ClipWriterSpec& c) {
        const std::string path = folder + "/clip." + c.container;
        // WriteClip's failure stops the whole run.
        if (!testkit::WriteClip(path, c)) throw std::runtime_error("clip not written");
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file; the empty braces are the end-of-stream iterator.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    auto frames = [](int w, int h, int count) {
        std::vector<testkit::ClipWriterFrame> f;
        for (int i = 0; i < count; ++i) {
            testkit::ClipWriterFrame fr;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) fr.pixels.push_back(static_cast<uint8_t>((x + y + i * 3) % 16));
            for (int c = 0; c < 256; ++c)
                for (int k = 0; k < 3; ++k) fr.palette.push_back(static_cast<uint8_t>(c * (k + 1) + i));
            f.push_back(fr);
        }
        return f;
    };
    Seeds seeds;
    // Leading byte 0 sends the clip to the screen.
    seeds.push_back({"nut_png_to_screen", Cat({Bytes{0}, clip({.container = "nut",
                                                               .codec = "png",
                                                               .width = 16,
                                                               .height = 12,
                                                               .frames = frames(16, 12, 3)})})});
    // Leading byte 2 sends it to an image.
    seeds.push_back({"avi_raw_to_image", Cat({Bytes{2}, clip({.container = "avi",
                                                              .codec = "rawvideo",
                                                              .width = 8,
                                                              .height = 8,
                                                              .frames = frames(8, 8, 2)})})});
    // Leading byte 1 sends it to the background. This clip also carries 600 bytes of sound.
    seeds.push_back({"nut_raw_with_sound_to_background", Cat({Bytes{1}, clip({.container = "nut",
                                                                              .codec = "rawvideo",
                                                                              .width = 8,
                                                                              .height = 6,
                                                                              .frames = frames(8, 6, 3),
                                                                              .sound = Bytes(600, 140)})})});
    return seeds;
}

// ---- Images: warp, wiz_draw, wiz_image --------------------------------------------------------------------

Bytes RleImage(int w, int h) {
    // A run-length state with PaletteState's palette, remap stamp and spot, as a whole image file.
    return testkit::MakeWizImage(PaletteState(
        testkit::WizState(1, static_cast<uint32_t>(w), static_cast<uint32_t>(h), RleRows(w, h))));
}

Bytes RawImage(int w, int h, bool opaque = false) {
    // Background 3. `opaque` is the only field changed from RawWizState's defaults.
    testkit::WizStateSpec s =
        testkit::RawWizState(Picture(w, h, 3), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    s.opaque = opaque;
    return testkit::MakeWizImage(s);
}

Bytes MultiImage() {
    // A shared SPOT of (1, 1), then three states: 16 x 12 run-length, 6 x 5 raw, 8 x 20
    // run-length. State numbers 0..2 are valid.
    return testkit::MakeMultiWizImage(
        {MakeBlock("SPOT", Cat({Le32(1), Le32(1)}))},
        {testkit::WizState(1, 16, 12, RleRows(16, 12)), testkit::RawWizState(Picture(6, 5, 2), 6, 5),
         testkit::WizState(1, 8, 20, RleRows(8, 20))});
}

// 64 parameter bytes of the warp target.
struct WarpSeed {
    // Written as byte 0.
    uint8_t form = 0;  // bit 0 blocks, bit 1 transparent -1
    uint8_t state = 0;
    int flags = 0;
    std::array<int, 4> clip{0, 0, 639, 479};
    uint8_t bits = 0;  // 1 clip, 2 bitmap, 4 shadow, 8 palette, 16 far, 32 no transparent, 64 scale
    uint8_t plan = 0;
    // Four 32-bit corner pairs. The defaults are all zero.
    std::array<std::pair<int64_t, int64_t>, 4> points{};
    int x = 100, y = 80;
    int64_t angle = 30;
    int64_t scale = 256;
    int planW = 32, planH = 24;
};

Bytes WarpParams(const WarpSeed& s) {
    // 64 bytes. Bytes 13 and 15 stay zero; everything else is set below.
    Bytes p(64, 0);
    p[0] = s.form;
    p[1] = s.state;
    Put16(p, 2, s.flags);
    for (int i = 0; i < 4; ++i) Put16(p, 4 + 2 * i, s.clip[static_cast<size_t>(i)]);
    p[12] = s.bits;
    p[13] = 0;
    p[14] = s.plan;
    // Corner i's x and y go to 16 + 8i and 20 + 8i, filling 16..47.
    for (int i = 0; i < 4; ++i) {
        const auto& [x, y] = s.points[static_cast<size_t>(i)];
        Put32(p, 16 + 8 * i, x);
        Put32(p, 20 + 8 * i, y);
    }
    Put16(p, 48, s.x);
    Put16(p, 50, s.y);
    // 32-bit angle and scale at 52 and 56, then the 16-bit plan size at 60 and 62, the last 4
    // bytes.
    Put32(p, 52, s.angle);
    Put32(p, 56, s.scale);
    Put16(p, 60, s.planW);
    Put16(p, 62, s.planH);
    return p;
}

Seeds WarpSeeds() {
    Seeds seeds;
    const std::array<std::pair<int64_t, int64_t>, 4> quad = {{{50, 40}, {300, 60}, {280, 300}, {30, 250}}};
    // Default parameters over a four-corner quad; the image is 24 x 16 run-length with a palette.
    seeds.push_back({"rle_onto_quad", Cat({WarpParams({.points = quad}), RleImage(24, 16)})});
    seeds.push_back(
        {"raw_into_bitmap_clipped", Cat({WarpParams({.bits = 1 | 2 | 32,
                                                     .plan = 1,
                                                     .points = {{{0, 0}, {63, 0}, {63, 47}, {0, 47}}},
                                                     .angle = 90,
                                                     .planW = 64,
                                                     .planH = 48}),
                                         RawImage(20, 10, true)})});
    seeds.push_back(
        {"multi_state_shadow_scaled", Cat({WarpParams({.state = 2,
                                                       .flags = 0x400,
                                                       .bits = 4 | 8 | 64,
                                                       .plan = 2,
                                                       .points = {{{10, 10}, {100, 20}, {90, 120}, {5, 100}}},
                                                       .angle = 200,
                                                       .scale = 400}),
                                           MultiImage()})});
    {
        ImageBytes b;
        // A mixing table after the first state, then a 5 x 5 raw state.
        b.NextState().Header(1, 10, 10).Data(RleRows(10, 10)).MixingTable(3).NextState();
        b.Header(0, 5, 5).Data(RawPixels(5, 5));
        seeds.push_back({"blocks_far_points",
                         Cat({WarpParams({.form = 1,
                                          .bits = 16 | 4 | 1,
                                          .points = {{{-100000, -50}, {70000, 0}, {800, 90000}, {-4, 300}}},
                                          .angle = -45}),
                              b.Finish()})});
    }
    return seeds;
}

// 40 parameter bytes of the wiz_draw target.
struct DrawSeed {
    uint8_t form = 0;
    uint8_t state = 0;
    int x = 20, y = 30;
    int flags = 0;
    std::array<int, 4> clip{0, 0, 639, 479};
    uint8_t bits = 0;  // 1 clip, 2 shadow, 4 palette, 8 image clip, 16 bitmap
    int qx = 3, qy = 2;
    uint8_t queryBits = 4;
    int cx = 10, cy = 10;
    uint8_t cw = 30, ch = 20;
    // The default 0x87 sets 0x80 (an 8-bit blank image) plus bits 0, 1 and 2.
    uint8_t captureBits = 0x80 | 1 | 2 | (1 << 2);  // 0x80: an 8-bit blank image
};

Bytes DrawParams(const DrawSeed& s) {
    // 40 bytes with every offset assigned below.
    Bytes p(40, 0);
    p[0] = s.form;
    p[1] = s.state;
    Put16(p, 2, s.x);
    Put16(p, 4, s.y);
    Put16(p, 6, s.flags);
    for (int i = 0; i < 4; ++i) Put16(p, 8 + 2 * i, s.clip[static_cast<size_t>(i)]);
    p[16] = s.bits;
    // Three fixed bytes: 25, 25 and 100.
    p[17] = 25;
    p[18] = 25;
    p[19] = 100;
    Put16(p, 20, s.qx);
    Put16(p, 22, s.qy);
    p[24] = s.queryBits;
    // Four 16-bit values at 25..32: 0, 0, 10, 10.
    for (int i = 0; i < 4; ++i) Put16(p, 25 + 2 * i, i < 2 ? 0 : 10);
    Put16(p, 33, s.cx);
    Put16(p, 35, s.cy);
    p[37] = s.cw;
    p[38] = s.ch;
    p[39] = s.captureBits;
    return p;
}

Seeds WizDrawSeeds() {
    Seeds seeds;
    // Every DrawSeed default, over a 32 x 24 run-length image.
    seeds.push_back({"rle_onto_screen", Cat({DrawParams({}), RleImage(32, 24)})});
    seeds.push_back(
        {"raw_into_bitmap_mirrored",
         Cat({DrawParams({.flags = 0x400 | 0x800, .bits = 1 | 16, .queryBits = 1 | 2}), RawImage(16, 12)})});
    seeds.push_back(
        {"multi_shadow_palette_depth",
         Cat({DrawParams({.state = 2, .flags = 0x80 | 16, .bits = 2 | 4 | 8, .captureBits = 0x80 | (8 << 2)}),
              MultiImage()})});
    // The blank image asked for at 16 bits: a fatal report.
    seeds.push_back(
        {"new_buffer_and_background",
         Cat({DrawParams({.x = -5, .y = 470, .flags = 32 | 8 | 1, .captureBits = 2}), RleImage(20, 20)})});
    {
        ImageBytes b;
        // Three states from blocks: 12 x 12 run-length with palette and remap, 6 x 4 raw and
        // opaque, 16 x 4 mask rows under compression 7.
        b.NextState().Header(1, 12, 12).Data(RleRows(12, 12)).Palette(2).Remap(4).NextState();
        b.Header(0, 6, 4).Data(RawPixels(6, 4)).Opaque().NextState().Header(7, 16, 4).Data(MaskRows(16, 4));
        seeds.push_back(
            {"blocks_three_states", Cat({DrawParams({.form = 1, .state = 0, .flags = 2}), b.Finish()})});
    }
    return seeds;
}

// 12 parameter bytes of the wiz_image target: state, x / 2, y / 2, flags
// (1 mirror x, 2 mirror y, 8 clip), the clip rectangle, the table choice,
// the palette choice.
Bytes ImageParams(uint8_t state, int8_t x, int8_t y, uint8_t bits, uint8_t table, uint8_t palette) {
    // x and y become their byte patterns (-3 gives 253). The clip is always (2, 2)..(60, 40), and
    // the last two bytes are 0.
    return Bytes{
        state, static_cast<uint8_t>(x), static_cast<uint8_t>(y), bits, 2, 2, 60, 40, table, palette, 0, 0};
}

Seeds WizImageSeeds() {
    Seeds seeds;
    // State 0 at (4, 3), no flags, tables 0.
    seeds.push_back({"rle_plain", Cat({ImageParams(0, 4, 3, 0, 0, 0), RleImage(40, 30)})});
    // All three flag bits (1 | 2 | 8), with table and palette choice 1.
    seeds.push_back(
        {"rle_mirrored_clipped_remap", Cat({ImageParams(0, -3, 5, 1 | 2 | 8, 1, 1), RleImage(24, 20)})});
    seeds.push_back({"raw_transparent", Cat({ImageParams(0, 2, 2, 8, 0, 0), RawImage(20, 15)})});
    // State 2 of MultiImage with table and palette choice 2.
    seeds.push_back({"multi_mixing_and_state_remap", Cat({ImageParams(2, 10, 4, 1, 2, 2), MultiImage()})});
    {
        testkit::WizStateSpec s = testkit::WizState(1, 16, 16, RleRows(16, 16));
        // Remap stamp 5 and a 256-entry table of i ^ 0x55, so colour 0 maps to 0x55 and 0x55 maps
        // to 0.
        s.remapStamp = 5;
        s.remap.resize(256);
        for (int i = 0; i < 256; ++i) s.remap[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x55);
        seeds.push_back(
            {"state_remap_table", Cat({ImageParams(0, 0, 0, 0, 3, 0), testkit::MakeWizImage(s)})});
    }
    // Negative position (-8, -4) with mirror y on an opaque raw image.
    seeds.push_back({"raw_opaque_mirrored", Cat({ImageParams(0, -8, -4, 2, 0, 0), RawImage(30, 12, true)})});
    return seeds;
}

// ---- Writing
// ------------------------------------------------------------------------------------------------

void WriteSeeds(const std::filesystem::path& out, const std::string& target, const Seeds& seeds) {
    // The target's folder under `out`. Seed names are file names within it.
    const std::filesystem::path folder = out / target;
    // Removes the folder first, so seeds dropped from the generator do not linger from an earlier
    // run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const Seed& s : seeds) {
        // Checked before writing. A seed over 64 KB stops the run, leaving this target's folder
        // partly written.
        if (s.bytes.size() > 64 * 1024) throw std::runtime_error(target + "/" + s.name + " is over 64 KB");
        std::ofstream f(folder / s.name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
        // The stream's state after the write catches failures to open as well as failures to
        // write.
        if (!f) throw std::runtime_error("cannot write " + (folder / s.name).string());
    }
    // One progress line per target, padded to 20 columns, with its seed count.
    std::printf("%-20s %zu seeds\n", target.c_str(), seeds.size());
    std::fflush(stdout);
}

// ---- The interpreter's arguments, globs read through the directory, speech
// lines and script code --------------------------------------------------------

// Arguments joined with zero bytes; the last byte's low bit clear keeps the
// settings' project.
Bytes Arguments(std::initializer_list<std::string> args) {
    // Puts a '\0' before every argument except the first, even when an earlier argument was empty.
    // {"brelt", "-dB12"} becomes "brelt\0-dB12", 11 bytes.
    std::string joined;
    for (const std::string& a : args) {
        if (!joined.empty() || &a != args.begin()) joined += '\0';
        joined += a;
    }
    // Holds no terminating zero after the last argument.
    return Bytes(joined.begin(), joined.end());
}

Seeds InterpreterArgumentsSeeds() {
    // Each entry is one argument list joined by Arguments.
    return {
        {"plain_game", Arguments({"mygame.exe"})},
        {"project_mode_and_boot_value", Arguments({"brelt", "-dB12"})},
        {"bare_number", Arguments({"mygame", "042"})},
        {"room_named", Arguments({"mygame", "slab"})},
        {"game_name_option_then_boot", Arguments({"C:\\games\\mygame.exe", "-i", "other", "-B3", "x"})},
        {"project_mode_without_project", Arguments({"brelt", "-d", "z"})},
    };
}

// The glob-read input: rooms, globs (type selector, room, offset, index
// size), one operation byte each, then the data file.
struct GlobReadGlob {
    // A selector, mapped by the target to one of these six types.
    uint8_t type;  // index into the target's types: script, sound, costume, charset, room, room image
    uint8_t room;
    // Offset of the glob from its room's start.
    uint32_t offset;
    uint32_t indexSize;
    uint8_t operation;
};

Bytes GlobReadInput(const std::array<std::pair<int32_t, uint8_t>, 3>& rooms,
                    const std::vector<GlobReadGlob>& globs, const Bytes& file) {
    // Three rooms of 5 bytes (32-bit offset, disc), six globs of 10 bytes, six operation bytes,
    // then the file. The file begins at byte 15 + 60 + 6 = 81.
    Bytes in;
    for (const auto& [offset, disc] : rooms) {
        testkit::Append(in, Le32(offset));
        in.push_back(disc);
    }
    for (size_t g = 0; g < 6; ++g) {
        // Globs not given become type 0 in room 0 with offset and size 0xFFFFFFFF, so there are
        // always exactly six entries.
        const GlobReadGlob glob = g < globs.size() ? globs[g] : GlobReadGlob{0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1};
        in.push_back(glob.type);
        in.push_back(glob.room);
        testkit::Append(in, Le32(glob.offset));
        testkit::Append(in, Le32(glob.indexSize));
    }
    // Unused slots get operation 1, as in the default glob.
    for (size_t g = 0; g < 6; ++g) in.push_back(g < globs.size() ? globs[g].operation : 1);
    testkit::Append(in, file);
    return in;
}

Seeds GlobReadSeeds() {
    // Room 1's data begins 16 bytes into the file; the globs follow it.
    Bytes file(16, 0xEE);
    const Bytes room = MakeBlock("RMDA", Bytes(40, 1));
    const Bytes script = MakeBlock("SCRP", Bytes(300, 0x66));
    const Bytes sound = testkit::MakeDigiSound({.samples = Bytes(200, 128)});
    const Bytes charset = MakeBlock("CHAR", Bytes(64, 2));
    // Returns the block's offset from byte 16, room 1's start, then appends it. The room block
    // therefore lands at 0, and each later block at the running total.
    const auto at = [&](const Bytes& block) {
        const auto offset = static_cast<uint32_t>(file.size() - 16);
        testkit::Append(file, block);
        return offset;
    };
    // The room block's offset is 0 and is not kept.
    at(room);
    const uint32_t scriptAt = at(script), soundAt = at(sound), charsetAt = at(charset);
    // Rooms 1 and 2 both start at 16 on disc 1; the third is at 0 on disc 2.
    const std::array<std::pair<int32_t, uint8_t>, 3> rooms = {{{16, 1}, {16, 1}, {0, 2}}};
    const auto size = [](const Bytes& b) { return static_cast<uint32_t>(b.size()); };
    Seeds seeds;
    // Script, sound and charset loads at their offsets, one with index size 0xFFFFFFFF, a type-4
    // entry in room 0, and the sound loaded a second time with another operation.
    seeds.push_back({"loads_and_sizes", GlobReadInput(rooms,
                                                      {{0, 1, scriptAt, size(script), 0},
                                                       {1, 1, soundAt, 0xFFFFFFFF, 1},
                                                       {3, 1, charsetAt, size(charset), 0},
                                                       {4, 0, 0, 0, 0},
                                                       {1, 1, soundAt, 0xFFFFFFFF, 0}},
                                                      file)});
    seeds.push_back(
        {"background_queue_in_pieces", GlobReadInput(rooms,
                                                     {{0, 1, scriptAt, size(script), 2 | 0x40 | 3},
                                                      {1, 1, soundAt, 0xFFFFFFFF, 3},
                                                      {0, 1, scriptAt, 0xFFFFFFFF, 4},
                                                      {3, 1, charsetAt, size(charset), 2 | 0xE0}},
                                                     file)});
    seeds.push_back(
        {"offsets_outside_and_second_disc",
         GlobReadInput(rooms,
                       {{0, 1, 100000, 0xFFFFFFFF, 0}, {0, 3, scriptAt, size(script), 0}, {5, 0, 0, 0, 3}},
                       file)});
    // The charset is the last block appended, so dropping 30 bytes ends the file inside it.
    Bytes cut = file;
    cut.resize(cut.size() - 30);
    seeds.push_back(
        {"block_runs_past_the_file",
         GlobReadInput(rooms, {{3, 1, charsetAt, 0xFFFFFFFF, 3}, {3, 1, charsetAt, 0xFFFFFFFF, 0}}, cut)});
    return seeds;
}

Seeds SpeechFileSeeds() {
    const testkit::SpeechFile speech =
        testkit::MakeSpeechFile({testkit::MakeDigiSound({.tag = "TALK", .samples = Bytes(600, 90)}),
                                 testkit::MakeDigiSound({.tag = "TALK", .samples = Bytes(100, 170)})});
    // The first byte, then each line's 32-bit offset and size, then the speech file's bytes.
    const auto input = [&](uint8_t first, const std::vector<testkit::SpeechLine>& lines) {
        Bytes in{first};
        for (const testkit::SpeechLine& l : lines) {
            testkit::Append(in, Le32(l.offset));
            testkit::Append(in, Le32(l.size));
        }
        testkit::Append(in, speech.bytes);
        return in;
    };
    // The two lines as MakeSpeechFile placed them, one per sound, in order.
    const testkit::SpeechLine a = speech.lines[0], b = speech.lines[1];
    return {
        {"two_lines", input(2, {a, b})},
        {"line_then_loose_file", input(0x81, {b})},
        {"offset_and_size_past_the_end", input(2, {{a.offset, a.size + 5000}, {b.offset + b.size, 8}})},
        {"size_cut_inside_the_block", input(1, {{a.offset, 20}})},
    };
}

// A script-code input: the first byte chooses the build (its low two bits)
// and, with bit 2 set, the code as it stands.
Bytes ScriptCodeInput(int build, const Bytes& code) {
    // build | 4 sets bit 2, so the code is taken as it stands. Build 1 gives first byte 5.
    return Cat({Bytes{static_cast<uint8_t>(build | 4)}, code});
}

Seeds ScriptCodeSeeds() {
    Seeds seeds;
    {
        testkit::ScriptAssembler a;
        // The test kit's sample actor script, closed with an end-script.
        testkit::EmitSampleActorWalkAndTalk(a);
        seeds.push_back({"actor_walks_and_talks", ScriptCodeInput(0, a.EndScript().Finish())});
    }
    {
        testkit::ScriptAssembler a;
        testkit::EmitSampleSprites(a);
        seeds.push_back({"sprites", ScriptCodeInput(0, a.EndScript().Finish())});
    }
    {
        testkit::ScriptAssembler a;
        // Text assembly with a label "top" defined after the jump that names it.
        a.Assemble(
            "OpPushByte 3\n"
            "OpPushByte 0\n"
            "OpPushByte 255\n"
            "OpPushByte 0\n"
            "OpPrintText 75 \"hello\"\n"
            "OpPushByte 1\n"
            "OpPushByte 0\n"
            "OpDimArray 204 G20\n"
            "OpPushByte 40\n"
            "OpPushByte 2\n"
            "OpSleepJiffies\n"
            "OpPushByte 2\n"
            "OpJump top\n"
            "top:\n"
            "OpEndScript\n");
        seeds.push_back({"print_array_sleep", ScriptCodeInput(1, a.Finish())});
    }
    // Generated instructions: pushes, then opcodes of several families.
    seeds.push_back(
        {"instructions_mixed", Bytes{0, 0x10, 5, 0x11, 7,    0x70, 10, 0x71, 40, 1,    0x55, 0x34, 0x12, 0x62,
                                     3, 1,    2, 3,    0x73, 90,   9,  8,    7,  0x68, 120,  0x69, 200,  0}});
    // First byte 3 picks the other build, again without bit 2.
    seeds.push_back({"instructions_other_build",
                     Bytes{3, 0x20, 1, 0x21, 2, 0x6a, 33, 4, 0x6b, 77, 1, 2, 0x6c, 150, 0x6d, 180, 6}});
    // A script that ends at once, under each build: the game's first frames
    // run as the build has them.
    for (int build = 0; build < 4; ++build)
        seeds.push_back({"ends_at_once_build_" + std::to_string(build),
                         ScriptCodeInput(build, testkit::ScriptAssembler().EndScript().Finish())});
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 for a wrong argument count, matching the other test programs.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    try {
        // Set up before any generator runs, since several of them start engine parts.
        testkit::InstallTestEnvironment();
        const std::filesystem::path out = argv[1];
        // One scratch folder shared by the generators that need real files: the index, the netpbm
        // pictures and the clips.
        const std::string scratch = testkit::MakeTempDir("write_fuzz_seeds");
        // A std::map, so targets are written in key order, not in the order listed. glob_read
        // comes before image_command, for example. The lambdas capture `scratch` by reference, and
        // it outlives the loop.
        const std::map<std::string, std::function<Seeds()>> targets = {
            {"anim_tokens", AnimTokensSeeds},
            {"array_package", ArrayPackageSeeds},
            {"aux_frames", AuxFramesSeeds},
            {"block_finder", BlockFinderSeeds},
            {"boxes", BoxesSeeds},
            {"cel_painters", CelPaintersSeeds},
            {"charset", CharsetSeeds},
            {"chores", ChoresSeeds},
            {"command_line", CommandLineSeeds},
            {"core_opcodes", CoreOpcodesSeeds},
            {"costume_drawing", CostumeDrawingSeeds},
            {"costume_file", CostumeFileSeeds},
            {"dialog_resources", DialogResourcesSeeds},
            {"ferncart_dispatch", FerncartDispatchSeeds},
            {"image_command", ImageCommandSeeds},
            {"glob_read", GlobReadSeeds},
            {"index_file", [&] { return IndexFileSeeds(scratch); }},
            {"interpreter_arguments", InterpreterArgumentsSeeds},
            {"launcher_options", LauncherOptionsSeeds},
            {"mixer_sequences", MixerSequencesSeeds},
            {"music_table", MusicTableSeeds},
            {"net_frames", NetFramesSeeds},
            {"net_messages", NetMessagesSeeds},
            {"objects", ObjectsSeeds},
            {"orbenlib_blocks", OrbenlibBlocksSeeds},
            {"orbenlib_iff", [&] { return OrbenlibIffSeeds(scratch); }},
            {"orbenlib_pcx", [&] { return OrbenlibPcxSeeds(scratch); }},
            {"orbenlib_wiz", OrbenlibWizSeeds},
            {"palettes", PalettesSeeds},
            {"pixel_kernels", PixelKernelsSeeds},
            {"plugin_services", PluginServicesSeeds},
            {"profile_file", ProfileFileSeeds},
            {"room_change", RoomChangeSeeds},
            {"room_picture", RoomPictureSeeds},
            {"screen_drawing", ScreenDrawingSeeds},
            {"screen_rle", ScreenRleSeeds},
            {"sound_command_list", SoundCommandListSeeds},
            {"script_code", ScriptCodeSeeds},
            {"sound_glob", SoundGlobSeeds},
            {"speech_file", SpeechFileSeeds},
            {"spooled_sound", SpooledSoundSeeds},
            {"sprites", SpritesSeeds},
            {"talk_text", TalkTextSeeds},
            {"video_clip", [&] { return VideoClipSeeds(scratch); }},
            {"warp", WarpSeeds},
            {"wave_image", WaveImageSeeds},
            {"wiz_draw", WizDrawSeeds},
            {"wiz_image", WizImageSeeds},
        };
        // Each generator runs just before its folder is written, so a throwing generator leaves
        // the earlier folders in place and writes nothing after it.
        for (const auto& [target, make] : targets) WriteSeeds(out, target, make());
        // The busy game last: it starts the whole engine.
        const BusyGame busy = StartBusy();
        // The busy game's save and state image, written under their own target names.
        WriteSeeds(out, "save_file", SaveFileSeeds(busy.saveFile));
        WriteSeeds(out, "state_image", StateImageSeeds(busy.stateImage));
        // Resets the game state the busy game set up.
        testkit::ResetGameState();
    } catch (const std::exception& e) {
        // Every failure becomes one message and exit status 1, whether a missing tool, a seed over
        // 64 KB or a write error.
        std::fprintf(stderr, "write_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
