// The fast decoders. A strip is decoded into a buffer of its own, its pixels
// one after another in the codec's order, every pixel written (the
// transparent colour too); a column-order strip is then turned into rows.
// The rows of up to kStripGroup strips side by side then go to the screen
// together, a whole row of them at a time: the strips' rows lie 640 bytes
// apart, and writing 8 bytes of each of 480 rows for one strip after another
// would bring each row's cache line in 8 times.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "gfx/strip_codecs.h"
#include "gfx/strip_internal.h"

using namespace strip_codec;

namespace {

// count pixels of colour from p on, by 16-byte stores: at least 16 bytes
// are written, and at most 15 past the pixels.
inline void FillRun(uint8_t* p, uint8_t colour, int count) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(colour));
    int i = 0;
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
        i += 16;
    } while (i < count);
}

// a where pick is true, else b, by masks rather than a branch: which of the
// two a code is cannot be foreseen.
template <class T>
inline T Pick(bool pick, T a, T b) {
    const T mask = static_cast<T>(-static_cast<T>(pick));
    return static_cast<T>(b ^ ((a ^ b) & mask));
}

// Byte run-length into a buffer, a code at a time: the pixels to go from p
// to stop, the data from src to end.
struct ByteRleStream {
    uint8_t* p;
    uint8_t* stop;
    const uint8_t* src;
    const uint8_t* end;
    // CodeWide() may take the next code while src is below this: 16 bytes
    // of data follow the code byte.
    const uint8_t* wideEnd;

    ByteRleStream(uint8_t* out, int count, const StripArgs& a)
        : p(out),
          stop(out + count),
          src(a.src),
          end(a.end),
          wideEnd(a.end - a.src > 16 ? a.end - 16 : a.src) {}

    bool More() const { return p < stop; }

    void Code() {
        const uint8_t v = NextByte(src, end);
        const int n = std::min((v >> 1) + 1, static_cast<int>(stop - p));
        if (v & 1) {
            FillRun(p, NextByte(src, end), n);
        } else if (end - src >= ((n + 15) & ~15)) {
            // Whole 16-byte blocks of the data: the bytes past the literals
            // land in what the next codes overwrite.
            for (int i = 0; i < n; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            src += n;
        } else {
            for (int i = 0; i < n; ++i) p[i] = NextByte(src, end);
        }
        p += n;
    }

    // The codes left: wide while they may be, then one by one.
    void Finish(uint8_t* junk) {
        while (More() && src < wideEnd) CodeWide(junk);
        while (More()) Code();
    }

    // The next code as Code(), without a branch on which kind it is: the
    // first data byte is stored 16 times (a run), then the 16 data bytes
    // (literals) over them, or into junk for a run; 16 bytes whatever the
    // count, the bytes past the code's pixels landing in what the next codes
    // overwrite or in the buffer's slack. Counts over 16 go to Code().
    void CodeWide(uint8_t* junk) {
        const uint32_t v = *src;
        const int n = static_cast<int>(v >> 1) + 1;
        if (n > 16) [[unlikely]] {
            Code();
            return;
        }
        // All ones for a run. Hidden from the compiler, which would branch
        // on it otherwise: on painted art the branch is mispredicted at
        // random.
        uintptr_t run = -static_cast<uintptr_t>(v & 1);
        asm("" : "+r"(run));
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 1));
        const __m128i pair = _mm_unpacklo_epi8(data, data);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi32(_mm_shufflelo_epi16(pair, 0), 0));
        const uintptr_t at =
            (reinterpret_cast<uintptr_t>(junk) & run) | (reinterpret_cast<uintptr_t>(p) & ~run);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), data);
        p += n;
        src += (2 & run) | (static_cast<uintptr_t>(n + 1) & ~run);
    }
};

void LinearByteRle(uint8_t* out, const StripArgs& a, int count) {
    alignas(16) uint8_t junk[16];
    ByteRleStream s(out, count, a);
    s.Finish(junk);
}

// Strips side by side: where the next code is found depends on the one
// before, so one stream alone waits on each code's load; several keep each
// other's loads going. Then each finishes alone. The streams are separate
// variables, so that each is held in registers.
template <class... Streams>
void ByteRleTogether(Streams&... s) {
    alignas(16) uint8_t junk[16];
    while (((s.More() && s.src < s.wideEnd) && ...)) (s.CodeWide(junk), ...);
    (s.Finish(junk), ...);
}

// Four strips into their buffers (count pixels each).
void LinearByteRleFour(uint8_t* const* outs, const StripArgs* const* args, int count) {
    ByteRleStream s0(outs[0], count, *args[0]), s1(outs[1], count, *args[1]), s2(outs[2], count, *args[2]),
        s3(outs[3], count, *args[3]);
    ByteRleTogether(s0, s1, s2, s3);
}

void LinearByteRlePair(uint8_t* const* outs, const StripArgs* const* args, int count) {
    ByteRleStream s0(outs[0], count, *args[0]), s1(outs[1], count, *args[1]);
    ByteRleTogether(s0, s1);
}

// The bit-stream codecs into a buffer code by code: the last pixels of a
// stream, after the windows of codes below. Each round takes the zero codes
// up to the next 1 bit at once (they keep the colour), then the one code
// that starts at that bit: code(c, colour, p, stop) gets the stream after
// the 1 bit, writes the code's pixels from p on and returns the bits the
// code took, its 1 bit included. The first pixel (the start colour) is
// written by the caller.
template <class CodeFn>
void DecodeBitsLinear(uint8_t* p, uint8_t* stop, BitReader& reader, uint8_t& colourRef, CodeFn code) {
    // The reader and the colour live in registers while the loop runs.
    BitReader bits = reader;
    uint8_t colour = colourRef;
    while (p < stop) {
        bits.Refill();
        const uint64_t b = bits.Peek();
        const int zeros = b ? __builtin_ctzll(b) : 64;
        const int left = static_cast<int>(stop - p);
        if (zeros + BitReader::kLongestCode > bits.Count()) [[unlikely]] {
            // The counted bits may not hold the code after the zeros: the
            // zeros first (past the data's end they never end).
            const int z = std::min({zeros, bits.Count(), left});
            FillRun(p, colour, z);
            p += z;
            bits.Skip(z);
            continue;
        }
        if (zeros >= left) [[unlikely]] {
            FillRun(p, colour, left);
            bits.Skip(left);
            break;
        }
        FillRun(p, colour, zeros);
        p += zeros;
        bits.Skip(zeros + code(b >> (zeros + 1), colour, p, stop));
    }
    reader = bits;
    colourRef = colour;
}

// The 3-bit field's colour changes of the step codec.
constexpr int8_t kStepChange[8] = {-4, -3, -2, -1, 1, 2, 3, 4};

enum class BitCodec { kDelta, kRun, kStep };

// The codes one at a time, exactly: code(c, colour, p, stop) for
// DecodeBitsLinear. d is the delta codec's running delta (1 or 255).
struct ExactCode {
    BitCodec codec;
    uint8_t mask;
    int literalBits;
    uint8_t* delta;

    int operator()(uint64_t c, uint8_t& colour, uint8_t*& at, uint8_t* stop) const {
        const bool step = c & 1;
        const uint32_t v = (c >> 1) & 7;
        const uint8_t literal = static_cast<uint8_t>((c >> 1) & mask);
        int bits = 5;
        uint8_t stepped = 0;
        switch (codec) {
            case BitCodec::kDelta: {
                // 1, 1, turn: colour - d with d turned round or not.
                const uint8_t turned = Pick((c >> 1) & 1, static_cast<uint8_t>(-*delta), *delta);
                stepped = static_cast<uint8_t>(colour - turned);
                *delta = Pick(step, turned, uint8_t{1});
                bits = 3;
                break;
            }
            case BitCodec::kRun:
                if (step && v == kRunEscape) {
                    // 1, 1, 4, then r: max(r, 1) more pixels.
                    const int run =
                        std::min(std::max(static_cast<int>((c >> 4) & 255), 1), static_cast<int>(stop - at));
                    FillRun(at, colour, run);
                    at += run;
                    return 13;
                }
                stepped = static_cast<uint8_t>(colour + v - 4);
                break;
            case BitCodec::kStep:
                stepped = static_cast<uint8_t>(colour + kStepChange[v]);
                break;
        }
        colour = Pick(step, stepped, literal);
        *at++ = colour;
        return Pick(step, bits, literalBits);
    }
};

// The codes in a window of stream bits (WindowBitsOf) decoded at once, by
// tables made for each codec and each n. The entry of a window tells what
// the codes that lie wholly inside it do, up to 8 pixels of them: each pixel
// is either a change from the colour before the window or, from the first
// literal code on, a colour of its own; the codes after a literal are worked
// out from it, its value being bits of the window too. The delta codec's
// changes depend on d before the window: its tables have an entry for each
// d. A run code (run codec) ends the codes of an entry: the decoder writes
// the run, its count read from the stream.
//
// An entry's 16 values are its pixels and, after them, the colour after the
// window (or its change) repeated: one 16-byte store writes the pixels and
// the start of a run that follows, and the high 8 bytes, all the colour
// after the window, give it to every byte for the next window. The
// decoder's chain from one window to the next is only the load of the bits
// the window takes and the shift by them.
//
// The run codec's windows are 15 bits: three 5-bit steps where 12 bits hold
// two, a quarter fewer windows on painted art for tables of 800 KB; the
// other codecs are faster with 12 bits, their tables small enough to stay
// in the nearest cache.
constexpr int WindowBitsOf(BitCodec codec) {
    return codec == BitCodec::kRun ? 15 : 12;
}
constexpr int kWindowPixels = 8;
constexpr int kWindowStore = 16;

// The delta codec's tables have two halves, for d = 1 and d = -1 before
// the window (its codes' changes depend on it); an entry's state then tells
// d after the window, so that the next window's entry is looked up in the
// right half.
constexpr int StatesOf(BitCodec codec) {
    return codec == BitCodec::kDelta ? 2 : 1;
}

struct alignas(16) WindowValues {
    uint8_t v[kWindowStore];
};

// What a window does besides its values.
struct WindowMeta {
    // Byte offset in relativeMasks of the mask of the values that are
    // changes from the colour before the window (the first ones, up to the
    // first literal; all when there is none).
    uint16_t relative;
    // runOf's half for the byte after the run code: 256 when a run code
    // follows the window's codes, else 0 (no run).
    uint16_t runBase;
    // Delta codec: the entry offset of the next window's half, 0 for d = 1
    // after the window and 1 << kWindowBits for d = -1.
    uint16_t state;
    uint8_t pixels;
    uint8_t unused;
};

// The small tables sit in each codec's table, where the decoder finds them
// from the one address it holds.
template <BitCodec kCodec>
struct CodeTable {
    // The stream bits a window takes, a run code's included; the chain from
    // window to window loads only these.
    static constexpr int kWindowBits = WindowBitsOf(kCodec);
    static constexpr uint64_t kWindowMask = (uint64_t{1} << kWindowBits) - 1;
    uint8_t bits[1 << kWindowBits];
    WindowMeta meta[StatesOf(kCodec) << kWindowBits];
    WindowValues values[StatesOf(kCodec) << kWindowBits];
    // Masks of the first k bytes of 16, k = 0..16.
    alignas(16) uint8_t relativeMasks[(kWindowStore + 1) * kWindowStore];
    // A run code's pixels by index runBase + r: none without a run code,
    // and max(r, 1) with one.
    uint8_t runOf[512];
};

template <BitCodec kCodec>
void BuildCodeTable(CodeTable<kCodec>& t, int n) {
    constexpr int kWindowBits = WindowBitsOf(kCodec);
    constexpr uint64_t kWindowMask = (uint64_t{1} << kWindowBits) - 1;
    const uint32_t mask = kBitMasks[n];
    for (int k = 0; k <= kWindowStore; ++k)
        for (int i = 0; i < kWindowStore; ++i) t.relativeMasks[k * kWindowStore + i] = i < k ? 0xFF : 0;
    for (int r = 0; r < 256; ++r) {
        t.runOf[r] = 0;
        t.runOf[256 + r] = static_cast<uint8_t>(r == 0 ? 1 : r);
    }
    for (uint32_t entry = 0; entry < (StatesOf(kCodec) << kWindowBits); ++entry) {
        const uint32_t window = entry & kWindowMask;
        auto bit = [window](int at) { return (window >> at) & 1; };
        uint8_t values[kWindowStore] = {};
        // colour: the change so far while relative, else the colour itself.
        int at = 0, pixels = 0, relative = kWindowStore, colour = 0, d = entry >> kWindowBits ? -1 : 1;
        bool own = false, run = false;
        while (pixels < kWindowPixels && at < kWindowBits) {
            if (!bit(at)) {
                // 0: the colour is kept.
                values[pixels++] = static_cast<uint8_t>(colour);
                ++at;
                continue;
            }
            if (at + 2 > kWindowBits) break;
            if (!bit(at + 1)) {
                // 1, 0, then n bits: a colour of its own.
                if (at + 2 + n > kWindowBits) break;
                colour = static_cast<int>((window >> (at + 2)) & mask);
                if (!own) relative = pixels;
                own = true;
                d = 1;
                values[pixels++] = static_cast<uint8_t>(colour);
                at += 2 + n;
                continue;
            }
            const int codeBits = kCodec == BitCodec::kDelta ? 3 : 5;
            if (at + codeBits > kWindowBits) break;
            if (kCodec == BitCodec::kDelta) {
                if (bit(at + 2)) d = -d;
                colour -= d;
            } else {
                const int v = static_cast<int>((window >> (at + 2)) & 7);
                if (kCodec == BitCodec::kRun && v == static_cast<int>(kRunEscape)) {
                    run = true;
                    break;
                }
                colour += kCodec == BitCodec::kRun ? v - 4 : kStepChange[v];
            }
            values[pixels++] = static_cast<uint8_t>(colour);
            at += codeBits;
        }
        // The colour after the window fills the values after the pixels.
        for (int i = pixels; i < kWindowStore; ++i) values[i] = static_cast<uint8_t>(colour);
        std::memcpy(t.values[entry].v, values, sizeof values);
        t.meta[entry] =
            WindowMeta{static_cast<uint16_t>(relative * kWindowStore), static_cast<uint16_t>(run ? 256 : 0),
                       static_cast<uint16_t>(d < 0 ? 1 << kWindowBits : 0), static_cast<uint8_t>(pixels), 0};
        // A run code's bits follow the window's: 1, 1, 4 and the 8 bits of r.
        t.bits[window] = static_cast<uint8_t>(at + (run ? 13 : 0));
    }
}

template <BitCodec kCodec, int kN>
const CodeTable<kCodec>& CodeTableOf() {
    static const CodeTable<kCodec>* table = [] {
        static CodeTable<kCodec> t;
        BuildCodeTable(t, kN);
        return &t;
    }();
    return *table;
}

// The table of a codec and n, built when first asked for; nullptr for an n
// without one.
template <BitCodec kCodec>
const CodeTable<kCodec>* CodeTableFor(int n) {
    switch (n) {
        case 4:
            return &CodeTableOf<kCodec, 4>();
        case 5:
            return &CodeTableOf<kCodec, 5>();
        case 6:
            return &CodeTableOf<kCodec, 6>();
        case 7:
            return &CodeTableOf<kCodec, 7>();
        case 8:
            return &CodeTableOf<kCodec, 8>();
        default:
            return nullptr;
    }
}

// The colour after a window in every byte: its high 8 bytes twice.
inline __m128i ColourAfter(__m128i out) {
    return _mm_shuffle_epi32(out, 0xEE);
}

// A bit-stream codec's decoding into a buffer: its reader, its colour (and
// the delta codec's d in state), the pixels to go from p to stop. Windows
// of codes go at a time while more than 16 pixels are left (Window(), after
// a Refill), then code by code (Finish()): so the codes read are exactly
// those of the pixels, and a stream can go on where it stopped.
template <BitCodec kCodec>
struct BitStream {
    static constexpr int kWindowBits = WindowBitsOf(kCodec);
    static constexpr uint64_t kWindowMask = (uint64_t{1} << kWindowBits) - 1;
    BitReader bits;
    uint8_t* p;
    uint8_t* stop;
    const CodeTable<kCodec>* table;  // nullptr: code by code only
    uint8_t colour;
    uint32_t state;  // delta codec: 0 for d = 1, 1 << kWindowBits for d = -1
    int n;

    // Windows go on while p is below this (a window stores 16 bytes from p
    // on, all before stop); compared with p, the test of each window is one
    // instruction.
    const uint8_t* WindowsEnd() const { return stop - p > kWindowStore ? stop - kWindowStore : p; }

    // A refill leaves at least 49 bits; a window looks at kWindowBits of
    // them and takes at most that many, a run codec's up to 23 (a run code
    // after up to 10 bits of codes): the windows one refill serves while
    // each still sees the bits it may take counted.
    static constexpr int kWindowsPerRefill = kCodec == BitCodec::kRun ? 2 : 49 / kWindowBits;

    // One window's codes: up to 8 pixels, and a run's after them; up to 23
    // stream bits. colours holds the colour before the window in every byte
    // and is given back with the colour after it.
    __m128i Window(__m128i colours) {
        const uint64_t b = bits.Peek();
        const uint64_t w = b & kWindowMask;
        const uint64_t entry = kCodec == BitCodec::kDelta ? w | state : w;
        const WindowMeta& meta = table->meta[entry];
        const int taken = table->bits[w];
        bits.Skip(taken);
        if constexpr (kCodec == BitCodec::kDelta) state = meta.state;
        const __m128i relative =
            _mm_load_si128(reinterpret_cast<const __m128i*>(table->relativeMasks + meta.relative));
        const __m128i values = _mm_load_si128(reinterpret_cast<const __m128i*>(table->values[entry].v));
        const __m128i out = _mm_add_epi8(values, _mm_and_si128(colours, relative));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
        int64_t count = meta.pixels;
        if constexpr (kCodec == BitCodec::kRun) {
            // 1, 1, 4, then r: max(r, 1) more pixels, r being the last 8
            // bits the window takes. Whether a run follows cannot be
            // foreseen: without one the count is looked up as 0. The store
            // above holds the run's first pixels; only a longer run takes a
            // branch. A run is written whole, past the strip's end too
            // (decoding stops there).
            count += table->runOf[meta.runBase + ((b >> ((taken - 8) & 63)) & 255)];
            if (count > kWindowStore) [[unlikely]]
                FillRun(p + kWindowStore, static_cast<uint8_t>(_mm_cvtsi128_si32(ColourAfter(out))),
                        static_cast<int>(count - kWindowStore));
        }
        p += count;
        return ColourAfter(out);
    }

    __m128i Colours() const { return _mm_set1_epi8(static_cast<char>(colour)); }
    void SetColours(__m128i colours) { colour = static_cast<uint8_t>(_mm_cvtsi128_si32(colours)); }

    // Windows of several streams in turn (WindowsTogether): the colour in
    // every byte and the end of the windows, held while they go.
    __m128i colours = _mm_setzero_si128();
    const uint8_t* last = nullptr;
    void BeginWindows() {
        colours = Colours();
        last = WindowsEnd();
    }
    bool MoreWindows() const { return p < last; }
    void NextWindow() { colours = Window(colours); }
    void EndWindows() { SetColours(colours); }

    // The pixels left, code by code.
    void Finish() {
        uint8_t delta = state ? 0xFF : 1;
        DecodeBitsLinear(p, stop, bits, colour, ExactCode{kCodec, kBitMasks[n], 2 + n, &delta});
        state = delta == 1 ? 0 : 1 << kWindowBits;
        p = stop;
    }

    // The pixels up to stop.
    void Decode();
};

// Strips of one codec decoded side by side: the one's windows wait on
// their table loads while the others go on, where one stream alone would
// leave the processor idle. Then each finishes alone. The streams are
// separate variables, so that each is held in registers. A refill holds
// kWindowsPerRefill windows' bits: refilling once for them keeps the
// refill off most windows' chain.
template <class First, class... Streams>
[[gnu::always_inline]] inline void WindowsTogether(First& first, Streams&... s) {
    if (!first.table || !(s.table && ...)) return;
    first.BeginWindows();
    (s.BeginWindows(), ...);
    while (first.MoreWindows() && (s.MoreWindows() && ...)) {
        first.bits.Refill();
        (s.bits.Refill(), ...);
        first.NextWindow();
        (s.NextWindow(), ...);
        for (int i = 1; i < First::kWindowsPerRefill; ++i) {
            if (!first.MoreWindows() || !(s.MoreWindows() && ...)) break;
            first.NextWindow();
            (s.NextWindow(), ...);
        }
    }
    first.EndWindows();
    (s.EndWindows(), ...);
}

template <BitCodec kCodec>
void BitStream<kCodec>::Decode() {
    WindowsTogether(*this);
    Finish();
}

// A bit-stream strip from its start colour on (count pixels, count >= 1).
template <BitCodec kCodec>
BitStream<kCodec> StripStream(uint8_t* out, const StripArgs& a, int count) {
    const uint8_t colour = ByteAt(a.src, a.end);
    *out = colour;
    return BitStream<kCodec>{
        BitReader(StepPast(a.src, a.end), a.end), out + 1, out + count, CodeTableFor<kCodec>(a.n),
        colour, 0, a.n};
}

template <BitCodec kCodec>
__attribute__((noinline)) void LinearBits(uint8_t* out, const StripArgs& a, int count) {
    if (count <= 0) return;
    BitStream<kCodec> s = StripStream<kCodec>(out, a, count);
    s.Decode();
}

template <BitCodec kCodec>
__attribute__((noinline)) void LinearBitsPair(uint8_t* const* outs, const StripArgs* const* args, int count) {
    if (count <= 0) return;
    BitStream<kCodec> s0 = StripStream<kCodec>(outs[0], *args[0], count);
    BitStream<kCodec> s1 = StripStream<kCodec>(outs[1], *args[1], count);
    WindowsTogether(s0, s1);
    s0.Decode();
    s1.Decode();
}

template <BitCodec kCodec>
__attribute__((noinline)) void LinearBitsFour(uint8_t* const* outs, const StripArgs* const* args, int count) {
    if (count <= 0) return;
    BitStream<kCodec> s0 = StripStream<kCodec>(outs[0], *args[0], count);
    BitStream<kCodec> s1 = StripStream<kCodec>(outs[1], *args[1], count);
    BitStream<kCodec> s2 = StripStream<kCodec>(outs[2], *args[2], count);
    BitStream<kCodec> s3 = StripStream<kCodec>(outs[3], *args[3], count);
    WindowsTogether(s0, s1, s2, s3);
    s0.Decode();
    s1.Decode();
    s2.Decode();
    s3.Decode();
}

// The step codec, resumable: a whole-room bitmap is one stream over many
// rows.
class StepStream {
public:
    StepStream(const uint8_t* src, const uint8_t* end, int n)
        : s_{BitReader(StepPast(src, end), end), nullptr, nullptr, CodeTableFor<BitCodec::kStep>(n),
             ByteAt(src, end),        0,       n} {}

    // The next count pixels from out on.
    void Decode(uint8_t* out, int count) {
        if (count <= 0) return;
        s_.p = out;
        s_.stop = out + count;
        if (!started_) {
            *s_.p++ = s_.colour;
            started_ = true;
        }
        s_.Decode();
    }

private:
    BitStream<BitCodec::kStep> s_;
    bool started_ = false;
};

// Rows y..y + 7 of a strip held column after column (column c at cols + c *
// height) into 8 rows of 8 bytes at out.
inline void TransposeBlock(uint8_t* out, const uint8_t* cols, int height, int y) {
    __m128i c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cols + k * height + y));
    // Pairs of columns, then fours, then all eight side by side.
    const __m128i t0 = _mm_unpacklo_epi8(c[0], c[1]), t1 = _mm_unpacklo_epi8(c[2], c[3]);
    const __m128i t2 = _mm_unpacklo_epi8(c[4], c[5]), t3 = _mm_unpacklo_epi8(c[6], c[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi32(u0, u2));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(u0, u2));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(u1, u3));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(u1, u3));
}

// A column-order strip's pixels (column after column) into rows.
void ColumnsToRows(uint8_t* rows, const uint8_t* cols, int height) {
    int y = 0;
    for (; y + 8 <= height; y += 8) TransposeBlock(rows + y * kStripWidth, cols, height, y);
    for (; y < height; ++y)
        for (int c = 0; c < kStripWidth; ++c) rows[y * kStripWidth + c] = cols[c * height + y];
}

}  // namespace

namespace strip_codec {

// Decodes a strip of at most kMaxRows rows into rows; buffer holds
// kRowsBufferBytes. A raw strip with all its data is its own rows.
StripRows DecodeRows(Family family, Skip skip, const StripArgs& a, uint8_t* buffer) {
    const int count = a.height * kStripWidth;
    StripRows out = RowsIn(buffer, skip, a.transparent);
    switch (family) {
        case Family::kRaw: {
            if (a.end - a.src >= count) {
                out.rows = a.src;
                break;
            }
            // The rows past the data read zeros.
            const int have = static_cast<int>(std::max<int64_t>(a.end - a.src, 0));
            if (have > 0) std::memcpy(buffer, a.src, static_cast<size_t>(have));
            std::memset(buffer + have, 0, static_cast<size_t>(count - have));
            break;
        }
        case Family::kByteRle:
            LinearByteRle(buffer, a, count);
            break;
        case Family::kDeltaColumns: {
            alignas(16) uint8_t cols[kRowsBufferBytes];
            LinearBits<BitCodec::kDelta>(cols, a, count);
            ColumnsToRows(buffer, cols, a.height);
            break;
        }
        case Family::kDeltaRows:
            LinearBits<BitCodec::kDelta>(buffer, a, count);
            break;
        case Family::kRun:
            LinearBits<BitCodec::kRun>(buffer, a, count);
            break;
        case Family::kStep:
            LinearBits<BitCodec::kStep>(buffer, a, count);
            break;
    }
    return out;
}

int StreamsTogetherOf(Family family) {
    return family == Family::kByteRle || family == Family::kDeltaColumns || family == Family::kDeltaRows
               ? kStreamsTogether
               : 2;
}

// Two strips, or four of a family that takes four, of one byte run-length
// or bit-stream family and height decoded side by side into their buffers;
// false for raw strips.
bool DecodeRowsTogether(Family family, int count, const StripArgs* const* args, uint8_t* const* buffers) {
    const int pixels = args[0]->height * kStripWidth;
    const bool four = count == kStreamsTogether;
    switch (family) {
        case Family::kByteRle:
            (four ? LinearByteRleFour : LinearByteRlePair)(buffers, args, pixels);
            return true;
        case Family::kDeltaColumns: {
            alignas(16) uint8_t cols[kStreamsTogether][kRowsBufferBytes];
            uint8_t* const colsOf[] = {cols[0], cols[1], cols[2], cols[3]};
            (four ? LinearBitsFour<BitCodec::kDelta> : LinearBitsPair<BitCodec::kDelta>)(colsOf, args,
                                                                                         pixels);
            for (int k = 0; k < count; ++k) ColumnsToRows(buffers[k], cols[k], args[k]->height);
            return true;
        }
        case Family::kDeltaRows:
            (four ? LinearBitsFour<BitCodec::kDelta> : LinearBitsPair<BitCodec::kDelta>)(buffers, args,
                                                                                         pixels);
            return true;
        case Family::kRun:
            LinearBitsPair<BitCodec::kRun>(buffers, args, pixels);
            return true;
        case Family::kStep:
            LinearBitsPair<BitCodec::kStep>(buffers, args, pixels);
            return true;
        default:
            return false;
    }
}

}  // namespace strip_codec

void DecodeBitmapStepCodec(uint8_t* dst, int pitch, int width, int height, const uint8_t* data,
                           const uint8_t* end, int n, uint8_t) {
    if (width <= 0 || height <= 0) return;
    StepStream stream(data, end, n);
    int y = 0;
    if (pitch == width && width >= kSlack) {
        // Rows that follow each other make one run of pixels: all but the
        // last row straight into place, the bytes written past them landing
        // in the last row, drawn after them.
        stream.Decode(dst, (height - 1) * width);
        y = height - 1;
    }
    // Rows through a buffer, a part of a row at a time.
    constexpr int kPart = 1024;
    alignas(16) uint8_t part[kPart + kSlack];
    for (; y < height; ++y) {
        uint8_t* row = dst + static_cast<int64_t>(y) * pitch;
        for (int x = 0; x < width; x += kPart) {
            const int count = std::min(kPart, width - x);
            stream.Decode(part, count);
            std::memcpy(row + x, part, static_cast<size_t>(count));
        }
    }
}
