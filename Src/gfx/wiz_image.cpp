/*
 * Finds the blocks of an image glob and reads their fixed fields. Every lookup starts at
 * GetWizGlob, which fails fatally when the glob is absent or its top block's size does not fit the
 * glob's memory. State blocks are then found with findMultiBlock and are fatal when shorter than
 * the fields they must hold, so callers read those fields without size checks of their own. The
 * header readers build on GetWizHeader, and GetWizRawPixels adds a length check of the data block
 * against width times height.
 */
#include "gfx/wiz_image.h"

#include "core/build_profile.h"
#include "core/error_report.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"

namespace {

// A state's block by ID, at least minSize bytes long (header included).
uint8_t* FindStateBlock(int type, int number, int state, uint32_t id, uint32_t minSize) {
    // A missing block answers nullptr; only a block that exists but is shorter than minSize is
    // fatal.
    uint8_t* block = findMultiBlock(id, GetWizGlob(type, number), state, false);
    if (block && BlockSize(block) < minSize)
        DRISKERROR("%s %d state %d has a bad %s block (size %ld)", GlobTypeName(type), number, state,
                   GetIdString(id), static_cast<long>(BlockSize(block)));
    return block;
}

}  // namespace

uint8_t* GetWizGlob(int type, int number) {
    uint8_t* glob = GetGlobAddr(type, number);
    if (!glob) DRISKERROR("%s %d missing", GlobTypeName(type), number);
    // Every block search below stays inside the top block; the top block must
    // stay inside the glob's memory. Memory that the plug-in hands out has no
    // size here and is taken as it comes.
    const int32_t memory = GetGlobHeapSize(type, number);
    // A negative heap size means no size is known, and the check is skipped. Otherwise the glob
    // must hold a block header, and the top block's stated size must lie between the header size
    // and the glob's memory. The size in the message is read only when the memory covers a header:
    // a glob of 4 bytes reports size 0.
    if (memory >= 0 &&
        (memory < static_cast<int32_t>(kBlockHeaderSize) || BlockSize(glob) < kBlockHeaderSize ||
         BlockSize(glob) > static_cast<uint32_t>(memory)))
        DRISKERROR("%s %d has a bad image block (size %ld in %ld bytes)", GlobTypeName(type), number,
                   static_cast<long>(memory >= static_cast<int32_t>(kBlockHeaderSize) ? BlockSize(glob) : 0),
                   static_cast<long>(memory));
    return glob;
}

int GetWizStateCount(int type, int number) {
    uint8_t* glob = GetWizGlob(type, number);
    // An image without MULT has one state; a MULT that wraps no blocks is still counted as one.
    if (BlockId(glob) != kWizMultiId) return 1;
    const int count = countWrappedBlocks(glob);
    return count > 0 ? count : 1;
}

uint8_t* GetWizHeader(int type, int number, int state) {
    return FindStateBlock(type, number, state, kWizHeaderId, kWizHeaderBlockSize);
}

uint8_t* GetWizData(int type, int number, int state) {
    return FindStateBlock(type, number, state, kWizDataId, kBlockHeaderSize);
}

uint8_t* GetWizPalette(int type, int number, int state) {
    return FindStateBlock(type, number, state, kWizPaletteId, kWizPaletteBlockSize);
}

uint8_t* GetWizRemap(int type, int number, int state) {
    return FindStateBlock(type, number, state, kWizRemapId, kWizRemapBlockSize);
}

uint8_t* GetWizXMap(int type, int number) {
    // XMAP is looked up under the top block and not per state, so all states of an image share one
    // mixing table.
    uint8_t* block = FindBlockHook(kWizXMapId, GetWizGlob(type, number));
    if (block && BlockSize(block) < kWizXMapBlockSize)
        DRISKERROR("%s %d has a bad XMAP block (size %ld)", GlobTypeName(type), number,
                   static_cast<long>(BlockSize(block)));
    return block;
}

bool ReadWizHeader(int type, int number, int state, WizHeader& header) {
    const uint8_t* block = GetWizHeader(type, number, state);
    if (!block) return false;
    const uint8_t* p = block + kBlockHeaderSize;
    // The three fields are the little-endian words after the 8-byte block header; the 20-byte
    // minimum in GetWizHeader guarantees all 12 bytes are there.
    header = WizHeader{static_cast<int32_t>(ReadLE32(p)), static_cast<int32_t>(ReadLE32(p + 4)),
                       static_cast<int32_t>(ReadLE32(p + 8))};
    return true;
}

WizHeader RequireWizHeader(int type, int number, int state) {
    WizHeader header;
    if (!ReadWizHeader(type, number, state, header))
        DRISKERROR("%s %d missing header", GlobTypeName(type), number);
    return header;
}

int32_t GetWizCompression(int image, int state) {
    return RequireWizHeader(kGlobImages, image, state).compression;
}

int32_t GetWizWidth(int image, int state) {
    return RequireWizHeader(kGlobImages, image, state).width;
}

int32_t GetWizHeight(int image, int state) {
    return RequireWizHeader(kGlobImages, image, state).height;
}

bool HasWizXMap(int image) {
    return GetWizXMap(kGlobImages, image) != nullptr;
}

Point GetWizSpot(int type, int number, int state) {
    const uint8_t* block = FindStateBlock(type, number, state, kWizSpotId, kWizSpotBlockSize);
    // The spot's x and y are the two little-endian words after the block header.
    if (!block) return Point{0, 0};
    return Point{static_cast<int32_t>(ReadLE32(block + kBlockHeaderSize)),
                 static_cast<int32_t>(ReadLE32(block + kBlockHeaderSize + 4))};
}

bool HasWizOpaqueBlock(int type, int number, int state) {
    return FindStateBlock(type, number, state, kWizOpaqueId, kBlockHeaderSize) != nullptr;
}

RleCodes GetWizRleCodes(const uint8_t* dataBlock) {
    // The range ends at the block's stated size, header included, not at any width times height.
    return RleCodes{dataBlock + kBlockHeaderSize, dataBlock + BlockSize(dataBlock)};
}

uint8_t* GetWizRawPixels(int type, int number, int state) {
    WizHeader header;
    if (!ReadWizHeader(type, number, state, header)) return nullptr;
    // Negative sides are refused here, so the unsigned casts below never turn a negative side into
    // a huge one.
    if (header.width < 0 || header.height < 0) return nullptr;
    uint8_t* data = GetWizData(type, number, state);
    if (!data) return nullptr;
    // The product is taken in 64 bits: 65536 x 65536 is 2^32 bytes, which would wrap to 0 in 32
    // bits and pass the length test.
    const uint64_t need =
        uint64_t{static_cast<uint32_t>(header.width)} * static_cast<uint32_t>(header.height);
    // GetWizData required at least kBlockHeaderSize bytes, so this subtraction cannot wrap.
    if (BlockSize(data) - kBlockHeaderSize < need) return nullptr;
    return data + kBlockHeaderSize;
}

bool IsDrawableWizCompression(int32_t compression) {
    if (compression == kWizRaw || compression == kWizRle) return true;
    // Compression 7 and any unknown value answer false in every build.
    return (compression == kWizRaw16 || compression == kWizRaw32) && Build().hasNewerImageDraws;
}

int32_t GetWizRawTransparentColour(int type, int number, int state) {
    // -1 means no colour is transparent, so a state with TRNS draws every pixel.
    return HasWizOpaqueBlock(type, number, state) ? -1 : GetGlobalVar(kVarTransparentColour);
}
