// Virtual screens: four horizontal bands of the 640 x 480 logical screen,
// each with a pixel buffer and, for the main band, a background buffer that
// holds the clean room picture. Drawing code tells the display what it
// changed by widening the dirty rows of each 8-pixel column ("strip") of the
// band it drew into; the display turns the dirty strips of screens 0 and 2
// into rectangles at the end of the frame. Beside that bookkeeping: a 64-bit
// mask per room strip of what was drawn there, the background restore, the
// room-change fade's flag and its steps on the screens.
//
// Screen n's pixels are buffer glob n + 1, its background buffer glob n + 5;
// every buffer row is 640 bytes. Pixel (x, y) of a band's visible area (y
// counted from the band's top) lies at byte x offset + 640 y + x.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kNumVirtualScreens = 4;
inline constexpr int kNumStrips = 80;
inline constexpr int kStripWidth = 8;
inline constexpr int kBufferPitch = 640;
// Screen 0's buffers have four rows more than the band, so that the visible
// area can slide through the buffer as the camera moves.
inline constexpr int kExtraRowBytes = 4 * kBufferPitch;
// Strips of a room, counted from its left edge.
inline constexpr int kNumRoomStrips = 320;
// The text mask: one bit a pixel, 80 bytes a row, bit 7 the leftmost pixel.
inline constexpr int kTextMaskBuffer = 9;
inline constexpr int kTextMaskPitch = 80;

// Bits of a strip's mask: 1..61 the actors drawn there, 62 an object, 63 the
// room background.
inline constexpr int kObjectDrawnBit = 62;
inline constexpr int kBackgroundDrawnBit = 63;

struct VirtualScreen {
    uint32_t x;           // always 0
    uint32_t top;         // first row of the logical screen the band covers
    uint32_t width;       // always 640
    uint32_t height;      // rows in the band; 0 = none
    uint32_t size;        // width x height
    uint32_t bufferSize;  // width x height
    uint8_t hasBackground;
    uint8_t extraRows;
    uint32_t xOffset;  // x of the visible area inside the buffers
    // Per strip, band-relative. A strip is clean when its top is greater than
    // its bottom; clean is written as top = height, bottom = 0.
    uint32_t dirtyTop[kNumStrips];
    uint32_t dirtyBottom[kNumStrips];
};

// Screen n (0..3).
const VirtualScreen& GetVirtualScreen(int n);

// Whether screens 0..2 get their buffers filled when laid out or loaded.
// Unfilled serves only a layout whose every buffer of those screens is
// blanked or laid out again before anything reads it (a loaded game's
// screens); screen 3's buffer is always filled.
enum class ScreenFill { kFilled, kUnfilled };

// Lays the screens out: screen 0 = rows top .. bottom - 1 with background and
// extra rows, screen 1 = rows 0 .. top - 1, screen 2 = rows bottom .. 479.
// Screen 3 (rows 80..92) is made only when buffer glob 4 does not exist yet.
// left and right are not used. Buffers are reallocated and refilled.
void SetupVirtualScreens(int left, int top, int right, int bottom, ScreenFill fill = ScreenFill::kFilled);
// Sets screen n's record, (re)allocates its buffers filled with the low byte
// of system variable 93 (height > 0) or frees them (no rows), and marks all
// its strips dirty (except for screen 3).
void InitVirtualScreen(int n, int top, int height, bool hasBackground, bool extraRows,
                       ScreenFill fill = ScreenFill::kFilled);
// Dirty top and bottom of all 80 strips of screen n.
void SetAllStripBounds(int n, int top, int bottom);

// The screen whose rows hold y (0, 1 or 2; screen 3 is never found), made
// current; -1, and no current screen, when none does.
int FindVirtScreen(int y);
int CurrentVirtScreen();
void SetCurrentVirtScreen(int n);

// The first room strip in view: 0 after reset; the camera keeps it at its
// x / 8 - 40. Screen 0's x offset stays 0 until the camera's motion sets it.
int FirstVisibleStrip();
void SetFirstVisibleStrip(int strip);
// The camera keeps screen 0's x offset at first visible strip x 8.
void SetScreenXOffset(int n, uint32_t offset);

// Copies a w x h box between two buffers of 640-byte rows that do not
// overlap (a screen's pixels and its background); w must be 1..640 and h
// 1..480.
void CopyBufferBox(uint8_t* dst, const uint8_t* src, int w, int h);

// Widens the dirty rows of the strips of screen that columns left..right
// cover to top..bottom (note the argument order). x is relative to the
// visible area, y to the band; callers pass one past the last row as bottom.
// On screen 0 a non-zero mask is also ORed into the room strips' masks.
void MarkDirtyRect(int screen, int left, int right, int top, int bottom, uint64_t mask);

// Restores a box of screen 0 from its background buffer and marks it dirty
// with the mask; edges are inclusive and clipped to the band.
void RestoreBackgroundMasked(int left, int top, int right, int bottom, uint64_t mask);
void RestoreBackgroundRect(int left, int top, int right, int bottom);

// The mask of room strip s (0..319) and the bit n (0..63) of a mask.
uint64_t GetStripActorMask(int strip);
constexpr uint64_t StripMaskBit(int n) {
    return uint64_t{1} << n;
}
// The masks of room strips 0..319, for passes that read many of them; valid
// as long as the program runs.
const uint64_t* StripActorMasks();
// ORs bits into the mask of room strip s (0..319).
void OrStripActorMask(int strip, uint64_t bits);
// Clears bits of the mask of room strip s (0..319).
void ClearStripActorMaskBits(int strip, uint64_t bits);
// Room entry: every strip's mask cleared.
void ClearStripActorMasks();

// Screen n's pixel buffer and background buffer (nullptr when it has none).
uint8_t* ScreenPixels(int n);
uint8_t* ScreenBackground(int n);

// Copies an 8-pixel-wide column of height rows (640-byte rows) from src to
// dst, reading one byte of the text mask (80-byte rows) per row: pixels under
// a set bit are left alone, so printed text stays on the screen.
void CopyStripUnderTextMask(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int height);

// After the first frame of a new room: the sound output's queue goes back
// to its normal length and the next room change fades. The argument is not
// used.
void SetFadeNeeded(int unused);
bool IsFadeNeeded();
// The steps of the room change's fade that touch only the screens; the
// display runs the fade (DoFade) with them.
// Checks the fade type (0 or 1) and drops the dirty rows of screens 0 and 2,
// so that nothing of the old room is copied to the window any more.
void DropOldRoomStrips(int type);
// Whether the fade of this type blanks the screen: a needed fade of either
// type uses the fade-needed flag up, and only type 1 blanks.
bool TakeFadeNeeded(int type);
// The blank screen's colour: the low byte of system variable 92.
uint8_t FadeColour();
// Before the blank screen is shown: every strip of screen 0 dirty over all
// its rows; answers screen 0's pixels (nullptr without a buffer).
uint8_t* PrepareFadeBlank();
// Screen 0's pixels, as PrepareFadeBlank answered them, take the colour
// (the buffer size from the x offset on).
void FillFadeScreen(uint8_t* pixels, uint8_t colour);
// Whether SetupVirtualScreens(.., top, .., bottom), filled, would write every
// byte of screen 0's pixels that a fade blanks now: the band keeps screen 0's
// rows and so its pixel buffer, which it fills.
bool LayoutRefillsFadedPixels(int top, int bottom);
// The fade type that a script command keeps for the next room change (0 or
// 1; 0 until a script sets it).
void SetFadeType(int type);
int GetFadeType();
// The room change, after its fade: the script's fade parameter comes into
// force.
void TakeOverFadeParameter();

// ---- Saved games ----
// The four screen records, each its fields in declared order (670 bytes)
// and a zero pad byte. Checked before loading: x 0, width 640, each band
// within the 480 rows, size and buffer size 640 x height, the flags 0 or 1,
// the x offset within the extra rows, every strip's dirty top and bottom
// within 0..height. Loading gives each band buffers of its size again (their
// pixels are redrawn after a load).
inline constexpr int kSavedScreenBytes = 671;
inline constexpr int kScreensRegionBytes = kNumVirtualScreens * kSavedScreenBytes;
void SaveVirtualScreens(uint8_t* region);
bool CheckVirtualScreens(const uint8_t* region, std::string& problem);
void LoadVirtualScreens(const uint8_t* region, ScreenFill fill = ScreenFill::kFilled);
// The 320 strip masks, 64 bits each.
inline constexpr int kStripMasksRegionBytes = kNumRoomStrips * 8;
void SaveStripActorMasks(uint8_t* region);
void LoadStripActorMasks(const uint8_t* region);
// One byte each: the script's fade type (0..1), the fade parameter in force
// (n = 1), a reserved fade byte kept as loaded (n = 2), and the fade-needed
// flag that the next fade runs on (n = 3).
inline constexpr int kNumFadeBytes = 4;
void SaveFadeByte(int n, uint8_t* region);
bool CheckFadeByte(int n, const uint8_t* region, std::string& problem);
void LoadFadeByte(int n, const uint8_t* region);

// Forgets the screen records, the masks, the current screen and the fade flag
// (tests). The buffers belong to the glob store.
void ResetVirtualScreens();
