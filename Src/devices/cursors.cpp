#include "devices/cursors.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "devices/display.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

using platform::CursorId;
using platform::kCursorHeight;
using platform::kCursorPixels;
using platform::kCursorPlaneBytes;
using platform::kCursorRowBytes;
using platform::kCursorWidth;
using platform::PointerPlace;

constexpr int kImageCursorState = 0;

struct CursorState {
    // The plane buffers: the XOR plane ("colour bits", zeroed at start) and
    // the AND plane ("mask bits", all ones at start), rows of 4 bytes.
    uint8_t* colourBits = nullptr;
    uint8_t* maskBits = nullptr;
    CursorId built = 0;
    CursorId blank = 0;
    CursorId game = 0;
    bool shown = true;
    int hotX = 0, hotY = 0;
    int32_t showCount = 0;
};

CursorState g_cursor;

// Sets the cursor of the client area: the blank one while hidden, else the
// game cursor, or the arrow while there is none.
void SetClientCursor() {
    if (!g_cursor.shown) {
        platform::SetCursor(g_cursor.blank);
        return;
    }
    platform::SetCursor(g_cursor.game != 0 ? g_cursor.game : platform::ArrowCursor());
}

void SetBit(uint8_t* plane, int i, bool on) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
    if (on) {
        plane[i / 8] |= bit;
    } else {
        plane[i / 8] &= static_cast<uint8_t>(~bit);
    }
}

// Builds the cursor of 32 x 32 pixels into g_cursor.built.
void BuildCursor(const uint8_t* pixels, int hotX, int hotY, uint8_t transparent, bool colour) {
    // The planes: AND 1 where the screen shows; XOR 1 where the pixel is
    // neither see-through nor colour 0, which the monochrome cursor shows
    // white.
    for (int i = 0; i < kCursorPixels; ++i) {
        SetBit(g_cursor.maskBits, i, pixels[i] == transparent);
        SetBit(g_cursor.colourBits, i, pixels[i] != transparent && pixels[i] != 0);
    }
    if (colour) {
        // The colours of the palette the screen shows now; the cursor keeps
        // them when the palette changes later.
        const uint8_t* palette = LastDisplayPalette();
        uint32_t argb[kCursorPixels];
        for (int i = 0; i < kCursorPixels; ++i) {
            const uint8_t* rgb = palette + 3 * pixels[i];
            argb[i] = pixels[i] == transparent
                          ? 0
                          : 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
        }
        g_cursor.built = platform::CreateColourCursor(argb, hotX, hotY);
        if (g_cursor.built != 0) return;
    }
    g_cursor.built = platform::CreateMonochromeCursor(g_cursor.maskBits, g_cursor.colourBits, hotX, hotY);
}

// State 0 of the image drawn into a new buffer of its size, which the caller
// frees; nullptr when it does not draw.
uint8_t* DrawCursorImage(int image, int* width, int* height) {
    uint8_t* pixels = DrawWizImage(kGlobImages, image, kImageCursorState, 0, 0, 0, nullptr, kWizFlagNewBuffer,
                                   nullptr, nullptr);
    // The draw has seen the header; its sides are the buffer's.
    WizHeader header{};
    if (!pixels || !ReadWizHeader(kGlobImages, image, kImageCursorState, header)) {
        if (pixels) PM_free(pixels);
        return nullptr;
    }
    *width = header.width;
    *height = header.height;
    return pixels;
}

// Sets the cursor that the pointer's place calls for after a new game cursor:
// the client area's, or the arrow elsewhere.
void SetCursorForPlace() {
    if (platform::MainWindowPointerPlace() == PointerPlace::kClient) {
        SetClientCursor();
    } else {
        platform::SetCursor(platform::ArrowCursor());
    }
}

}  // namespace

bool PC_InitCursorSubSystem() {
    g_cursor = CursorState{};
    g_cursor.colourBits = static_cast<uint8_t*>(PM_malloc(kCursorPlaneBytes, kColourCursorLabel));
    g_cursor.maskBits = static_cast<uint8_t*>(PM_malloc(kCursorPlaneBytes, kMonoCursorLabel));
    if (!g_cursor.colourBits || !g_cursor.maskBits)
        DRISKERROR("PC_InitCursorSubSystem():fnPCRSRWIN_InitCreateCursor failed");
    std::memset(g_cursor.colourBits, 0, kCursorPlaneBytes);
    std::memset(g_cursor.maskBits, 0xFF, kCursorPlaneBytes);
    // All screen: the blank cursor.
    g_cursor.blank = platform::CreateMonochromeCursor(g_cursor.maskBits, g_cursor.colourBits, 0, 0);
    return true;
}

void PC_DeinitCursorSubSystem() {
    if (g_cursor.colourBits) PM_free(g_cursor.colourBits);
    if (g_cursor.maskBits) PM_free(g_cursor.maskBits);
    platform::DestroyCursor(g_cursor.built);
    platform::DestroyCursor(g_cursor.blank);
    g_cursor = CursorState{};
}

void PC_SetImageCursor(int image, int transparent, int colourWanted) {
    const Point spot = GetWizSpot(kGlobImages, image, kImageCursorState);
    const int hotX = std::clamp<int>(spot.x, 0, kMaxCursorHotSpot);
    const int hotY = std::clamp<int>(spot.y, 0, kMaxCursorHotSpot);
    int width = 0, height = 0;
    uint8_t* pixels = DrawCursorImage(image, &width, &height);
    if (!pixels) {
        SetCursorForPlace();
        return;
    }
    PC_SetCursorFromPixels(pixels, width, height, hotX, hotY, transparent, colourWanted);
    PM_free(pixels);
}

void PC_SetCursorFromPixels(const uint8_t* pixels, int width, int height, int hotX, int hotY, int transparent,
                            int colourWanted) {
    // Without the buffers (before the start) there is nothing to build with.
    if (g_cursor.colourBits && g_cursor.maskBits) {
        g_cursor.hotX = hotX;
        g_cursor.hotY = hotY;
        // The cursor takes the overlap with the image; the rest is see-through.
        const auto see = static_cast<uint8_t>(transparent);
        uint8_t cursor[kCursorPixels];
        std::memset(cursor, see, sizeof cursor);
        const int rows = std::clamp(height, 0, kCursorHeight);
        const int columns = std::clamp(width, 0, kCursorWidth);
        for (int y = 0; y < rows; ++y)
            std::memcpy(cursor + y * kCursorWidth, pixels + static_cast<size_t>(y) * width, columns);
        platform::DestroyCursor(g_cursor.built);
        BuildCursor(cursor, hotX, hotY, see, colourWanted != 0);
        // The game cursor was the one just destroyed: a cursor the system
        // refused leaves none (the arrow shows), not a destroyed one.
        g_cursor.game = g_cursor.built;
    }
    SetCursorForPlace();
}

void PC_SetCursorVisible(int shown) {
    g_cursor.shown = shown != 0;
    switch (platform::MainWindowPointerPlace()) {
        case PointerPlace::kClient:
            SetClientCursor();
            break;
        case PointerPlace::kFrame:
            platform::SetCursor(platform::ArrowCursor());
            break;
        case PointerPlace::kOutside:
            break;
    }
}

void PC_UpdateCursor() {
    if (platform::MainWindowPointerPlace() != PointerPlace::kClient) {
        platform::SetCursor(platform::ArrowCursor());
        return;
    }
    SetClientCursor();
}

int32_t CursorShowCount() {
    return g_cursor.showCount;
}

void SetCursorShowCount(int32_t count) {
    g_cursor.showCount = count;
}

CursorId GameCursor() {
    return g_cursor.game;
}

CursorId BlankCursor() {
    return g_cursor.blank;
}

bool CursorShown() {
    return g_cursor.shown;
}

int CursorHotSpotX() {
    return g_cursor.hotX;
}

int CursorHotSpotY() {
    return g_cursor.hotY;
}

void SaveCursorShowCount(uint8_t* region) {
    WriteLE32(region, static_cast<uint32_t>(g_cursor.showCount));
}

void LoadCursorShowCount(const uint8_t* region) {
    g_cursor.showCount = static_cast<int32_t>(ReadLE32(region));
}

void ResetCursorState() {
    PC_DeinitCursorSubSystem();
    platform::ResetCursors();
}
