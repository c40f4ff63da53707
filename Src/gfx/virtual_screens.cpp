/*
 * Holds four horizontal screen bands in one file-local record, along with a mask per room strip,
 * the current band, the first visible strip and the fade bytes. Layout calls size each band and
 * take its pixel and background buffers from the glob store, filling them with the low byte of the
 * default text colour. Drawing calls then widen each strip's dirty rows through MarkDirtyRect, and
 * background restores copy the background into the pixels before marking the box. Saving, checking
 * and loading all walk the same field order through one visitor, so the three stay in step.
 */
#include "gfx/virtual_screens.h"

#include <algorithm>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "gfx/short_moves.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "system/sound_output.h"

namespace {

constexpr int kScreenRows = 480;
// The small band that screen 3 keeps for itself: rows 80..92.
constexpr int kScreen3Top = 80;
constexpr int kScreen3Height = 13;
// Screen n's buffers are buffer globs n + 1 and n + 5.
constexpr int kFirstPixelBuffer = 1;
constexpr int kFirstBackgroundBuffer = 5;

// All state sits in one value so that ResetVirtualScreens can replace it whole with a
// default-constructed one.
struct ScreenState {
    VirtualScreen screens[kNumVirtualScreens] = {};
    // Indexed by room strip (0..319), not by visible strip.
    uint64_t stripActorMask[kNumRoomStrips] = {};
    // Set by FindVirtScreen or SetCurrentVirtScreen; -1 means no band.
    int current = -1;
    int firstVisibleStrip = 0;
    // Raised by SetFadeNeeded and taken down by TakeFadeNeeded.
    bool fadeNeeded = false;
    int fadeType = 0;
    // The fade parameter in force: a room change takes over the script's
    // (fadeType) once it has faded. Then a fade-type byte that nothing acts
    // on, kept as loaded.
    uint8_t fadeInForce = 0;
    uint8_t heldFadeByte = 0;
};

ScreenState g_screens;

// Only the low byte counts: a value of 0x1234 gives 0x34.
uint8_t LowByteOfVariable(int n) {
    return static_cast<uint8_t>(GetGlobalVar(n) & 0xFF);
}

// A buffer of the band's size (plus the extra rows), its band part filled
// unless screen n's buffers are left unfilled.
void AllocateScreenBuffer(int number, uint32_t bufferSize, bool extraRows, uint8_t fill, int n,
                          ScreenFill filled) {
    // A band can be taller than the logical screen only through a script's
    // band top; a size past what a glob can hold is refused by the glob store.
    const int64_t bytes = int64_t{bufferSize} + (extraRows ? kExtraRowBytes : 0);
    // The requested size is capped at INT32_MAX before it reaches the glob store.
    uint8_t* buffer =
        AllocateGlob(kGlobBuffer, number, static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)));
    // Only bufferSize bytes are filled, so the extra rows keep whatever the store gave. Screen 3
    // is filled whatever the fill mode.
    if (filled == ScreenFill::kFilled || n == 3) std::memset(buffer, fill, bufferSize);
}

// Rows from first up to end, held to what an int holds.
int RowsBetween(int first, int end) {
    // For example, top 16 and bottom 400 give 384. The 64-bit difference keeps extreme script
    // values from wrapping.
    return static_cast<int>(std::clamp<int64_t>(int64_t{end} - first, INT32_MIN, INT32_MAX));
}

}  // namespace

// n must be 0..3, because the array is indexed without a check.
const VirtualScreen& GetVirtualScreen(int n) {
    return g_screens.screens[n];
}

void SetupVirtualScreens(int, int top, int, int bottom, ScreenFill fill) {
    // Screen 3 is laid out only while its pixel glob is absent, so laying out the other bands
    // again keeps screen 3's buffer and contents.
    if (!GetGlobAddr(kGlobBuffer, kFirstPixelBuffer + 3))
        InitVirtualScreen(3, kScreen3Top, kScreen3Height, false, false);
    // A script gives the top: the band heights are worked in 64 bits.
    InitVirtualScreen(0, top, RowsBetween(top, bottom), true, true, fill);
    InitVirtualScreen(1, 0, top, false, false, fill);
    InitVirtualScreen(2, bottom, RowsBetween(bottom, kScreenRows), false, false, fill);
}

void InitVirtualScreen(int n, int top, int height, bool hasBackground, bool extraRows, ScreenFill filled) {
    // A band top below its bottom leaves the band without rows.
    height = std::max(height, 0);
    VirtualScreen& vs = g_screens.screens[n];
    // The size is 640 bytes a row: 384 rows give 245760 bytes. It is capped at UINT32_MAX.
    const uint32_t size =
        static_cast<uint32_t>(std::min<int64_t>(int64_t{kBufferPitch} * height, UINT32_MAX));
    vs.x = 0;
    vs.top = static_cast<uint32_t>(top);
    vs.width = kBufferPitch;
    vs.height = static_cast<uint32_t>(height);
    vs.size = size;
    // size and bufferSize are always set equal here, and the saved-game check demands the same.
    vs.bufferSize = size;
    vs.hasBackground = hasBackground ? 1 : 0;
    vs.extraRows = extraRows ? 1 : 0;
    vs.xOffset = 0;
    if (height > 0) {
        const uint8_t fill = LowByteOfVariable(kVarDefaultTextColour);
        AllocateScreenBuffer(kFirstPixelBuffer + n, size, extraRows, fill, n, filled);
        if (hasBackground) AllocateScreenBuffer(kFirstBackgroundBuffer + n, size, extraRows, fill, n, filled);
    } else {
        NukeGlob(kGlobBuffer, kFirstPixelBuffer + n);
        if (hasBackground) NukeGlob(kGlobBuffer, kFirstBackgroundBuffer + n);
    }
    // Screens 0..2 get every strip dirty over all their rows, so the whole band is copied out.
    // Screen 3's dirty rows stay as they were.
    if (n != 3) SetAllStripBounds(n, 0, height);
}

void SetAllStripBounds(int n, int top, int bottom) {
    VirtualScreen& vs = g_screens.screens[n];
    std::fill(std::begin(vs.dirtyTop), std::end(vs.dirtyTop), static_cast<uint32_t>(top));
    std::fill(std::begin(vs.dirtyBottom), std::end(vs.dirtyBottom), static_cast<uint32_t>(bottom));
}

// Only bands 0..2 are searched, in that order, and the first holding y wins. The end row is summed
// in 64 bits, so top plus height cannot wrap: with top 16 and height 384, y 399 is found and y 400
// is not.
int FindVirtScreen(int y) {
    g_screens.current = -1;
    for (int n = 0; n < 3; ++n) {
        const VirtualScreen& vs = g_screens.screens[n];
        if (int64_t{vs.top} <= y && y < int64_t{vs.top} + vs.height) {
            g_screens.current = n;
            return n;
        }
    }
    return -1;
}

int CurrentVirtScreen() {
    return g_screens.current;
}

void SetCurrentVirtScreen(int n) {
    g_screens.current = n;
}

int FirstVisibleStrip() {
    return g_screens.firstVisibleStrip;
}

void SetFirstVisibleStrip(int strip) {
    g_screens.firstVisibleStrip = strip;
}

void SetScreenXOffset(int n, uint32_t offset) {
    g_screens.screens[n].xOffset = offset;
}

// Both sizes are checked before either copy routine runs; whether masked moves are available picks
// the routine.
void CopyBufferBox(uint8_t* dst, const uint8_t* src, int w, int h) {
    if (w < 1 || w > kBufferPitch || h < 1 || h > kScreenRows)
        DRISKERROR("Invalid dimension (%d,%d) passed to CopyBufferBox()", w, h);
    if (HasMaskedMoves())
        CopyBoxMasked(dst, src, w, h, kBufferPitch);
    else
        CopyBoxShort(dst, src, w, h, kBufferPitch);
}

// Columns 10..25 cover strips 1..3. On screen 0 a non-zero mask goes into room strips first
// visible + 1 .. first visible + 3, clamped to 0..319. Dirty tops are only ever lowered and
// bottoms only raised, so marks accumulate until the bounds are reset.
void MarkDirtyRect(int screen, int left, int right, int top, int bottom, uint64_t mask) {
    VirtualScreen& vs = g_screens.screens[screen];
    const int height = static_cast<int>(vs.height);
    // A box wholly above or below the band is ignored. top equal to height passes but widens
    // nothing useful.
    if (top > height || bottom < 0) return;
    top = std::max(top, 0);
    bottom = std::min(bottom, height);
    // Division truncates toward zero, so columns -7..-1 fall into strip 0.
    const int first = left / kStripWidth;
    const int last = right / kStripWidth;
    // The room-strip masks are updated before the visible-strip test below, so a box beside the
    // view still records its mask.
    if (screen == 0 && mask != 0) {
        const int64_t visible = g_screens.firstVisibleStrip;
        const int64_t from = std::clamp<int64_t>(visible + first, 0, kNumRoomStrips - 1);
        const int64_t to = std::clamp<int64_t>(visible + last, 0, kNumRoomStrips - 1);
        for (int64_t s = from; s <= to; ++s) g_screens.stripActorMask[s] |= mask;
    }
    if (first >= kNumStrips || last < 0) return;
    for (int s = std::max(first, 0); s <= std::min(last, kNumStrips - 1); ++s) {
        vs.dirtyTop[s] = std::min(vs.dirtyTop[s], static_cast<uint32_t>(top));
        vs.dirtyBottom[s] = std::max(vs.dirtyBottom[s], static_cast<uint32_t>(bottom));
    }
}

void RestoreBackgroundMasked(int left, int top, int right, int bottom, uint64_t mask) {
    const VirtualScreen& vs = g_screens.screens[0];
    const int width = static_cast<int>(vs.width);
    const int height = static_cast<int>(vs.height);
    // A box wholly outside the band is ignored, using the same test as MarkDirtyRect.
    if (left > width || top > height || right < 0 || bottom < 0) return;
    // A band without rows has no buffers to restore.
    if (height == 0) return;
    left = std::clamp(left, 0, width - 1);
    top = std::clamp(top, 0, height - 1);
    right = std::clamp(right, 0, width - 1);
    bottom = std::clamp(bottom, 0, height - 1);
    // The visible area starts at first visible strip x 8. With top 10, first strip 5 and left 3,
    // the offset is 10 x 640 + 40 + 3 = 6443.
    const int32_t offset = top * kBufferPitch + g_screens.firstVisibleStrip * kStripWidth + left;
    const uint8_t* background = GetGlobAddr(kGlobBuffer, kFirstBackgroundBuffer);
    uint8_t* pixels = GetGlobAddr(kGlobBuffer, kFirstPixelBuffer);
    CopyBufferBox(pixels + offset, background + offset, right - left + 1, bottom - top + 1);
    // MarkDirtyRect takes left, right, top and then one past the last row, hence bottom + 1.
    MarkDirtyRect(0, left, right, top, bottom + 1, mask);
}

void RestoreBackgroundRect(int left, int top, int right, int bottom) {
    // A zero mask leaves every room-strip mask untouched.
    RestoreBackgroundMasked(left, top, right, bottom, 0);
}

// None of the strip-mask accessors check the strip, which must be 0..319.
uint64_t GetStripActorMask(int strip) {
    return g_screens.stripActorMask[strip];
}

const uint64_t* StripActorMasks() {
    return g_screens.stripActorMask;
}

void OrStripActorMask(int strip, uint64_t bits) {
    g_screens.stripActorMask[strip] |= bits;
}

void ClearStripActorMaskBits(int strip, uint64_t bits) {
    g_screens.stripActorMask[strip] &= ~bits;
}

uint8_t* ScreenPixels(int n) {
    return GetGlobAddr(kGlobBuffer, kFirstPixelBuffer + n);
}

// The answer comes from the record's flag, without asking the store whether the glob exists.
uint8_t* ScreenBackground(int n) {
    return g_screens.screens[n].hasBackground ? GetGlobAddr(kGlobBuffer, kFirstBackgroundBuffer + n)
                                              : nullptr;
}

void ClearStripActorMasks() {
    std::fill(std::begin(g_screens.stripActorMask), std::end(g_screens.stripActorMask), 0);
}

// A mask byte of 0x81 keeps pixels 0 and 7 and copies pixels 1..6. A zero byte copies all eight at
// once.
void CopyStripUnderTextMask(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int height) {
    for (int row = 0; row < height; ++row) {
        const uint8_t bits = *mask;
        if (bits == 0) {
            std::memcpy(dst, src, kStripWidth);
        } else {
            for (int k = 0; k < kStripWidth; ++k)
                if (!(bits & (0x80 >> k))) dst[k] = src[k];
        }
        dst += kBufferPitch;
        src += kBufferPitch;
        mask += kTextMaskPitch;
    }
}

// The argument is ignored.
void SetFadeNeeded(int) {
    // The fade that follows no longer holds the frame up: the sound output's
    // queue goes back to its normal length.
    SoundOutput().ResetActiveSamples();
    g_screens.fadeNeeded = true;
}

bool IsFadeNeeded() {
    return g_screens.fadeNeeded;
}

// After the type check, screens 0 and 2 are marked clean (top = height, bottom = 0); screens 1 and
// 3 are left alone.
void DropOldRoomStrips(int type) {
    CheckRange("Illegal fade type", type, 0, 1);
    SetAllStripBounds(0, static_cast<int>(g_screens.screens[0].height), 0);
    SetAllStripBounds(2, static_cast<int>(g_screens.screens[2].height), 0);
}

// The flag is lowered whichever type is asked. If the flag is set, type 0 answers false and type 1
// answers true; a second call then answers false.
bool TakeFadeNeeded(int type) {
    if (!g_screens.fadeNeeded) return false;
    g_screens.fadeNeeded = false;
    return type == 1;
}

uint8_t FadeColour() {
    return LowByteOfVariable(kVarFadeColour);
}

// Marking every strip dirty before handing out the pixels makes sure the blanked buffer is copied
// out in full.
uint8_t* PrepareFadeBlank() {
    uint8_t* pixels = GetGlobAddr(kGlobBuffer, kFirstPixelBuffer);
    SetAllStripBounds(0, 0, static_cast<int>(g_screens.screens[0].height));
    return pixels;
}

void FillFadeScreen(uint8_t* pixels, uint8_t colour) {
    const VirtualScreen& vs = g_screens.screens[0];
    // The fill starts at the x offset, so with a non-zero offset it reaches into the extra rows. A
    // null buffer is skipped.
    if (pixels) std::memset(pixels + vs.xOffset, colour, vs.bufferSize);
}

bool LayoutRefillsFadedPixels(int top, int bottom) {
    const VirtualScreen& vs = g_screens.screens[0];
    // With top 16 and bottom 400, size is 245760. The layout is accepted only if x offset +
    // bufferSize is at most that, the glob is not redirected, and its block holds 245760 + 2560
    // bytes.
    const int64_t size = int64_t{kBufferPitch} * std::max(RowsBetween(top, bottom), 0);
    // The fade blanks bufferSize bytes from the x offset on; the layout fills
    // the first size bytes of a buffer of size bytes plus the extra rows, and
    // its allocation keeps a buffer whose block has that size.
    if (size == 0 || int64_t{vs.xOffset} + vs.bufferSize > size) return false;
    if (IsGlobRedirected(kGlobBuffer, kFirstPixelBuffer)) return false;
    return GetGlobHeapSize(kGlobBuffer, kFirstPixelBuffer) == size + kExtraRowBytes;
}

// No range check is made here; only a loaded fade type is held to 0..1.
void SetFadeType(int type) {
    g_screens.fadeType = type;
}

int GetFadeType() {
    return g_screens.fadeType;
}

void TakeOverFadeParameter() {
    g_screens.fadeInForce = static_cast<uint8_t>(g_screens.fadeType);
}

// The buffers are not freed.
void ResetVirtualScreens() {
    g_screens = ScreenState{};
}

// ---- Saved games ----

namespace {

// Each record visits 7 fields of 32 bits, 2 of 8 bits and 160 strip bounds, which comes to 670
// bytes. The order here is the saved layout.
template <typename Screen, typename Field>
void ForEachScreenField(Screen& vs, Field&& field) {
    field(vs.x);
    field(vs.top);
    field(vs.width);
    field(vs.height);
    field(vs.size);
    field(vs.bufferSize);
    field(vs.hasBackground);
    field(vs.extraRows);
    field(vs.xOffset);
    for (auto& v : vs.dirtyTop) field(v);
    for (auto& v : vs.dirtyBottom) field(v);
}

// Only 8- and 32-bit fields have an overload, so each field is written at its own width.
struct ScreenWriter {
    ByteWriter& w;
    void operator()(uint8_t v) const { w.U8(v); }
    void operator()(uint32_t v) const { w.U32(v); }
};

struct ScreenReader {
    ByteReader& r;
    void operator()(uint8_t& v) const { v = r.U8(); }
    void operator()(uint32_t& v) const { v = r.U32(); }
};

// Reads one record and skips its pad byte, keeping the cursor 671 bytes on.
VirtualScreen ReadScreen(ByteReader& r) {
    VirtualScreen vs{};
    ForEachScreenField(vs, ScreenReader{r});
    r.U8();  // pad
    return vs;
}

bool CheckScreen(const VirtualScreen& vs, int n, std::string& problem) {
    const int64_t rows = kScreenRows;
    // Each bound uses fields already checked: top limits height (top 400 allows 0..80), height
    // fixes size, size fixes bufferSize, and extraRows bounds xOffset. The check stops at the
    // first failure.
    if (!SavedFieldInRange(problem, vs.x, 0, 0, "x of screen", n) ||
        !SavedFieldInRange(problem, vs.width, kBufferPitch, kBufferPitch, "width of screen", n) ||
        !SavedFieldInRange(problem, vs.top, 0, rows, "top of screen", n) ||
        !SavedFieldInRange(problem, vs.height, 0, rows - vs.top, "height of screen", n) ||
        !SavedFieldInRange(problem, vs.size, int64_t{kBufferPitch} * vs.height,
                           int64_t{kBufferPitch} * vs.height, "size of screen", n) ||
        !SavedFieldInRange(problem, vs.bufferSize, vs.size, vs.size, "buffer size of screen", n) ||
        !SavedFieldInRange(problem, vs.hasBackground, 0, 1, "background flag of screen", n) ||
        !SavedFieldInRange(problem, vs.extraRows, 0, 1, "extra rows flag of screen", n) ||
        !SavedFieldInRange(problem, vs.xOffset, 0, vs.extraRows ? kExtraRowBytes : 0, "x offset of screen",
                           n))
        return false;
    // The clean marker (height, 0) passes, since both values lie within 0..height.
    for (int s = 0; s < kNumStrips; ++s)
        if (!SavedFieldInRange(problem, vs.dirtyTop[s], 0, vs.height, "dirty top of screen", n) ||
            !SavedFieldInRange(problem, vs.dirtyBottom[s], 0, vs.height, "dirty bottom of screen", n))
            return false;
    return true;
}

}  // namespace

// Writes 4 x 671 = 2684 bytes, so the region must hold kScreensRegionBytes.
void SaveVirtualScreens(uint8_t* region) {
    ByteWriter w(region);
    for (const VirtualScreen& vs : g_screens.screens) {
        ForEachScreenField(vs, ScreenWriter{w});
        w.U8(0);
    }
}

// Each record is checked as it is read, and the check stops at the first bad screen.
bool CheckVirtualScreens(const uint8_t* region, std::string& problem) {
    ByteReader r(region);
    for (int n = 0; n < kNumVirtualScreens; ++n)
        if (!CheckScreen(ReadScreen(r), n, problem)) return false;
    return true;
}

void LoadVirtualScreens(const uint8_t* region, ScreenFill filled) {
    ByteReader r(region);
    const uint8_t fill = LowByteOfVariable(kVarDefaultTextColour);
    for (int n = 0; n < kNumVirtualScreens; ++n) {
        // Each record is replaced before its buffers, which then take the saved size. The dirty
        // rows come from the save rather than being reset.
        const VirtualScreen& vs = g_screens.screens[n] = ReadScreen(r);
        if (vs.height > 0) {
            AllocateScreenBuffer(kFirstPixelBuffer + n, vs.bufferSize, vs.extraRows != 0, fill, n, filled);
            if (vs.hasBackground)
                AllocateScreenBuffer(kFirstBackgroundBuffer + n, vs.bufferSize, vs.extraRows != 0, fill, n,
                                     filled);
            else
                NukeGlob(kGlobBuffer, kFirstBackgroundBuffer + n);
        } else {
            // A band without rows loses both its globs.
            NukeGlob(kGlobBuffer, kFirstPixelBuffer + n);
            NukeGlob(kGlobBuffer, kFirstBackgroundBuffer + n);
        }
    }
}

// Low word first, then the high one: 8 bytes a strip, 2560 in all.
void SaveStripActorMasks(uint8_t* region) {
    ByteWriter w(region);
    for (uint64_t m : g_screens.stripActorMask) {
        w.U32(static_cast<uint32_t>(m));
        w.U32(static_cast<uint32_t>(m >> 32));
    }
}

void LoadStripActorMasks(const uint8_t* region) {
    ByteReader r(region);
    for (uint64_t& m : g_screens.stripActorMask) {
        // The low word is read in its own statement so that the two reads happen in order; inside
        // one expression their order would be unspecified.
        const uint64_t low = r.U32();
        m = low | (uint64_t{r.U32()} << 32);
    }
}

// Index 2, and any index other than 0, 1 or 3, uses the held byte.
void SaveFadeByte(int n, uint8_t* region) {
    switch (n) {
        case 0:
            region[0] = static_cast<uint8_t>(g_screens.fadeType);
            break;
        case 1:
            region[0] = g_screens.fadeInForce;
            break;
        case 3:
            region[0] = g_screens.fadeNeeded ? 1 : 0;
            break;
        default:
            region[0] = g_screens.heldFadeByte;
            break;
    }
}

bool CheckFadeByte(int n, const uint8_t* region, std::string& problem) {
    // The next room change fades with the script's type, which must be 0 or 1.
    return n != 0 || SavedFieldInRange(problem, region[0], 0, 1, "fade type");
}

// For index 3, any non-zero byte raises the fade-needed flag.
void LoadFadeByte(int n, const uint8_t* region) {
    switch (n) {
        case 0:
            g_screens.fadeType = region[0];
            break;
        case 1:
            g_screens.fadeInForce = region[0];
            break;
        case 3:
            g_screens.fadeNeeded = region[0] != 0;
            break;
        default:
            g_screens.heldFadeByte = region[0];
            break;
    }
}
