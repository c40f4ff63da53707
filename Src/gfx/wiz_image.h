// The image container "AWIZ": one state's blocks directly under it, or a
// "MULT" whose "WRAP" entry n holds state n's blocks with shared ones in its
// "DEFA". Images are read by (glob type, number, state); every block handed
// out has been checked to lie inside the glob and to hold its fields.
//
// Addresses are valid until the next call that may allocate.
#pragma once

#include <cstdint>

#include "core/byte_order.h"
#include "core/rect.h"
#include "gfx/pixel_buffers.h"

inline constexpr uint32_t kWizId = MakeId("AWIZ");
inline constexpr uint32_t kWizMultiId = MakeId("MULT");
inline constexpr uint32_t kWizHeaderId = MakeId("WIZH");
inline constexpr uint32_t kWizDataId = MakeId("WIZD");
inline constexpr uint32_t kWizPaletteId = MakeId("RGBS");
inline constexpr uint32_t kWizRemapId = MakeId("RMAP");
inline constexpr uint32_t kWizSpotId = MakeId("SPOT");
inline constexpr uint32_t kWizOpaqueId = MakeId("TRNS");
inline constexpr uint32_t kWizXMapId = MakeId("XMAP");

// Block sizes (8-byte header included) of the fixed-size blocks.
inline constexpr uint32_t kWizHeaderBlockSize = 20;    // compression, width, height
inline constexpr uint32_t kWizPaletteBlockSize = 776;  // 256 x (red, green, blue)
inline constexpr uint32_t kWizRemapBlockSize = 268;    // stamp, 256-byte map
inline constexpr uint32_t kWizSpotBlockSize = 16;      // x, y
inline constexpr uint32_t kWizXMapBlockSize = 65544;   // 256 x 256 mixing table

// Compression types of "WIZH".
inline constexpr int32_t kWizRaw = 0;
inline constexpr int32_t kWizRle = 1;
inline constexpr int32_t kWizRaw16 = 2;
inline constexpr int32_t kWizRaw32 = 3;
inline constexpr int32_t kWizMaskRows = 7;

// "RMAP" stamp of a map that is never rebuilt.
inline constexpr uint32_t kWizFixedRemapStamp = 0x76543210;

struct WizHeader {
    int32_t compression;
    int32_t width;
    int32_t height;
};

// The glob's top block, checked to lie inside the glob's memory; fatal
// "%s %d missing" (type name, number) when the glob does not exist.
uint8_t* GetWizGlob(int type, int number);
// Number of "OFFS" entries of a "MULT" image (0 counts as 1); 1 otherwise.
int GetWizStateCount(int type, int number);

// The state's blocks (the state's own first, then the "DEFA" ones), or
// nullptr. A block too small for its fields is fatal "%s %d state %d has a
// bad %s block (size %ld)".
uint8_t* GetWizHeader(int type, int number, int state);
uint8_t* GetWizData(int type, int number, int state);
uint8_t* GetWizPalette(int type, int number, int state);
uint8_t* GetWizRemap(int type, int number, int state);
// The image's "XMAP" (directly under the top block), or nullptr.
uint8_t* GetWizXMap(int type, int number);

// The "WIZH" fields; false without "WIZH".
bool ReadWizHeader(int type, int number, int state, WizHeader& header);
// The "WIZH" fields of a state that must have them: fatal "%s %d missing
// header" (type name, number) without "WIZH".
WizHeader RequireWizHeader(int type, int number, int state);
// The fields of image (glob type 19) state's required "WIZH".
int32_t GetWizCompression(int image, int state);
int32_t GetWizWidth(int image, int state);
int32_t GetWizHeight(int image, int state);
// Whether the image has an "XMAP".
bool HasWizXMap(int image);
// The "SPOT" point, (0, 0) without one.
Point GetWizSpot(int type, int number, int state);
// A state with "TRNS" is drawn opaque when it is raw.
bool HasWizOpaqueBlock(int type, int number, int state);
// The payload of a "WIZD" block as run-length rows (the decoders stop at its end).
RleCodes GetWizRleCodes(const uint8_t* dataBlock);
// The raw pixels of a state (width x height bytes), or nullptr without
// "WIZH" or "WIZD": data shorter than that, or a side that the file gives
// above 2^31 - 1, counts as no data.
uint8_t* GetWizRawPixels(int type, int number, int state);

// Whether the build draws images of this compression: 0 and 1 everywhere,
// 2 and 3 where the build has the newer image draws.
bool IsDrawableWizCompression(int32_t compression);

// The colour that a raw state leaves transparent when drawn: none (-1) when
// the state has "TRNS", else system variable 117.
int32_t GetWizRawTransparentColour(int type, int number, int state);
