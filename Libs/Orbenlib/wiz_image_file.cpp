#include "Libs/Orbenlib/wiz_image_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "Libs/Orbenlib/block_reader.h"
#include "Libs/Orbenlib/toolfile.h"
#include "Libs/Orbenlib/toolmem.h"
#include "Src/core/byte_order.h"

namespace {

constexpr uint32_t kHeader = 8;

// A block's payload; none when there is no block.
struct Payload {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

std::span<uint8_t> Bytes(const WizImageFile* file) {
    if (!file || !file->data || file->size <= 0) return {};
    return {file->data, size_t(file->size)};
}

// The payload of a block the finders answered (they check that it lies
// whole inside the bytes they were given).
Payload PayloadOf(uint8_t* block) {
    if (!block) return {};
    return {block + kHeader, BLOCK_ReadU32BE(block + 4) - kHeader};
}

Payload StatePart(const WizImageFile* file, int32_t state, uint32_t tag) {
    const std::span<uint8_t> bytes = Bytes(file);
    if (bytes.empty()) return {};
    return PayloadOf(BLOCK_FindForState(file->data, state, tag, bytes));
}

// A state's WIZH: compression and a size the bitmaps accept.
struct Header {
    uint32_t compression;
    int32_t width;
    int32_t height;
};

bool ReadHeader(const WizImageFile* file, int32_t state, Header& h) {
    const Payload p = StatePart(file, state, MakeId("WIZH"));
    if (!p || p.size < 12) return false;
    const uint32_t w = BLOCK_ReadU32LE(p.data + 4), hgt = BLOCK_ReadU32LE(p.data + 8);
    if (w == 0 || hgt == 0 || w > uint32_t(std::numeric_limits<int32_t>::max()) ||
        hgt > uint32_t(std::numeric_limits<int32_t>::max()) ||
        uint64_t(w) * hgt > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    h = {BLOCK_ReadU32LE(p.data), int32_t(w), int32_t(hgt)};
    return true;
}

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The work one load or one draw may do. A composite may name the same
// sub-picture many times at each of its levels, so that a file of a few
// kilobytes could ask for more drawing than any machine does. Children of
// blocks looked at, composite entries read and states drawn count as steps,
// against a fixed multiple of the file's size; pixels written count against
// a fixed multiple of the target's. Past either the drawing stops, and a
// load is refused as a broken file is. Real composites stay far below both:
// each entry of the file is read a few times, and the picture is covered a
// few times over at most.
constexpr uint64_t kStepsPerFileByte = 64;
constexpr uint64_t kBaseSteps = 4096;
constexpr uint64_t kPixelsPerTargetPixel = 64;
constexpr uint64_t kBasePixels = uint64_t{1} << 16;

class Work {
public:
    Work(const WizImageFile* file, const RawBitmap* target)
        : stepsStart_(BLOCK_StepsWalked()),
          stepLimit_(kBaseSteps + kStepsPerFileByte * uint64_t(file && file->size > 0 ? file->size : 0)),
          targetArea_(target && target->width > 0 && target->height > 0
                          ? uint64_t(target->width) * uint64_t(target->height)
                          : 0),
          pixelsLeft_(kBasePixels + kPixelsPerTargetPixel * targetArea_) {}

    // Counts one step of the caller's own; false (and spent from then on)
    // once the steps, the block finders' included, pass the bound.
    bool Step() {
        ++ownSteps_;
        if (BLOCK_StepsWalked() - stepsStart_ + ownSteps_ > stepLimit_) spent_ = true;
        return !spent_;
    }
    // Counts a draw of w x h pixels, of which no more than the target's
    // own number can be written; false when they would pass the bound.
    bool Pixels(int64_t w, int64_t h) {
        if (w <= 0 || h <= 0) return !spent_;
        const uint64_t n = std::min(uint64_t(w) * uint64_t(h), targetArea_);
        if (n > pixelsLeft_) spent_ = true;
        if (spent_) return false;
        pixelsLeft_ -= n;
        return true;
    }
    bool Spent() const { return spent_; }

private:
    uint64_t stepsStart_;
    uint64_t ownSteps_ = 0;
    uint64_t stepLimit_;
    uint64_t targetArea_;
    uint64_t pixelsLeft_;
    bool spent_ = false;
};

void DrawStateAt(RawBitmap* target, const WizImageFile* file, int32_t x, int32_t y, int32_t state,
                 const TOOLRECT* clip, uint32_t flags, const TOOLRECT* source, uint32_t value, int depth,
                 Work& work);

// Whether a composite entry with condition word condition is shown for the
// composite's condition value.
bool ConditionHolds(uint32_t condition, uint32_t value) {
    const uint32_t mask = condition & 0x3FFFFFFFu;
    switch (condition >> 30) {
        case 1:
            return (value & mask) == mask;
        case 2:
            return (value & mask) == 0;
        default:
            return (value & mask) != 0;
    }
}

// Reads the entry's fields in order from [p, end); false when one does not
// fit.
struct EntryReader {
    const uint8_t* p;
    const uint8_t* end;
    bool U16(uint16_t& v) {
        if (end - p < 2) return false;
        v = BLOCK_ReadU16LE(p);
        p += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (end - p < 4) return false;
        v = BLOCK_ReadU32LE(p);
        p += 4;
        return true;
    }
};

void DrawCompositeAt(RawBitmap* target, const WizImageFile* file, const uint8_t* wizd, int32_t x, int32_t y,
                     const TOOLRECT* clip, uint32_t flags, uint32_t value, int32_t width, int32_t height,
                     int depth, Work& work) {
    if (depth >= WIZIMAGE_MAX_NESTING) return;
    const std::span<uint8_t> bytes = Bytes(file);
    if (bytes.empty() || !wizd) return;
    uint8_t* nest = BLOCK_FindNext(MakeId("NEST"), file->data, bytes);
    uint8_t* mult = nest ? BLOCK_FindNext(MakeId("MULT"), nest, bytes) : nullptr;
    if (!mult) return;
    const WizImageFile nested{int32_t(BLOCK_ReadU32BE(mult + 4)), mult};
    const Payload list = PayloadOf(const_cast<uint8_t*>(wizd));
    if (list.size < 2) return;
    const uint8_t* end = list.data + list.size;
    const uint16_t count = BLOCK_ReadU16LE(list.data);
    const uint8_t* entry = list.data + 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (!work.Step() || end - entry < 2) return;
        const uint16_t length = BLOCK_ReadU16LE(entry);
        if (end - entry - 2 < length) return;
        EntryReader r{entry + 2, entry + 2 + length};
        entry += 2 + length;
        uint32_t entryFlags = 0, condition = 0, ownFlags = flags, subValue = 0;
        uint16_t subState = 0, ux = 0, uy = 0;
        if (!r.U32(entryFlags)) return;
        if ((entryFlags & 0x1) && !r.U32(condition)) return;
        if ((entryFlags & 0x2) && !r.U16(subState)) return;
        if ((entryFlags & 0x4) && !(r.U16(ux) && r.U16(uy))) return;
        if ((entryFlags & 0x10) && !r.U32(ownFlags)) return;
        if ((entryFlags & 0x20) && !r.U32(subValue)) return;
        if ((entryFlags & 0x1) && !ConditionHolds(condition, value)) continue;
        int64_t ex = int16_t(ux), ey = int16_t(uy);
        if (ownFlags & (WIZ_FLAG_MIRROR_X | WIZ_FLAG_MIRROR_Y)) {
            Header sub;
            if (!ReadHeader(&nested, subState, sub)) return;
            if (ownFlags & WIZ_FLAG_MIRROR_X) ex = int64_t(width) - sub.width - ex;
            if (ownFlags & WIZ_FLAG_MIRROR_Y) ey = int64_t(height) - sub.height - ey;
        }
        const int64_t at_x = x + ex, at_y = y + ey;
        if (!FitsInt32(at_x) || !FitsInt32(at_y)) continue;
        DrawStateAt(target, &nested, int32_t(at_x), int32_t(at_y), subState, clip, ownFlags, nullptr, subValue,
                    depth + 1, work);
    }
}

void DrawStateAt(RawBitmap* target, const WizImageFile* file, int32_t x, int32_t y, int32_t state,
                 const TOOLRECT* clip, uint32_t flags, const TOOLRECT* source, uint32_t value, int depth,
                 Work& work) {
    if (!target || !work.Step()) return;
    Header h;
    if (!ReadHeader(file, state, h)) return;
    uint8_t* wizdBlock = BLOCK_FindForState(file->data, state, MakeId("WIZD"), Bytes(file));
    const Payload data = PayloadOf(wizdBlock);
    if (!data) return;
    TOOLRECT r;
    TOOLRECT_FromSize(&r, h.width, h.height);
    if (source && !TOOLRECT_Intersect(&r, source)) return;
    switch (h.compression) {
        case 0: {
            if (uint64_t(data.size) < uint64_t(h.width) * uint64_t(h.height)) return;
            const RawBitmap pixels{h.width, h.height, h.width * h.height, data.data};
            const int32_t w = TOOLRECT_Width(&r), hh = TOOLRECT_Height(&r);
            if (int64_t(x) + w - 1 > std::numeric_limits<int32_t>::max() ||
                int64_t(y) + hh - 1 > std::numeric_limits<int32_t>::max())
                return;
            if (!work.Pixels(w, hh)) return;
            TOOLRECT d;
            TOOLRECT_FromXYWH(&d, x, y, w, hh);
            if (flags & WIZ_FLAG_MIRROR_X) TOOLRECT_SwapX(&r);
            if (flags & WIZ_FLAG_MIRROR_Y) TOOLRECT_SwapY(&r);
            RAWBITM_CopyRectMirrored(target, &d, &pixels, &r);
            return;
        }
        case 1: {
            if (!work.Pixels(TOOLRECT_Width(&r), TOOLRECT_Height(&r))) return;
            const WizRleImage image{h.width, h.height, data.data, data.data + data.size};
            WIZRLE_Draw(target, &image, x, y, &r, clip, flags);
            return;
        }
        case 4:
            DrawCompositeAt(target, file, wizdBlock, x, y, clip, flags, value, h.width, h.height, depth, work);
            return;
        default:
            return;
    }
}

}  // namespace

RawPicture* WIZIMAGE_LoadFile(const char* path, uint8_t background) {
    TOOLFILE* f = TOOLFILE_Open(path, "rb");
    if (!f) return nullptr;
    const uint32_t size = TOOLFILE_Size(f);
    uint8_t* data = size <= uint32_t(std::numeric_limits<int32_t>::max()) ? TOOLFILE_ReadAlloc(int32_t(size), f)
                                                                          : nullptr;
    TOOLFILE_Close(f);
    if (!data) return nullptr;
    const WizImageFile file{int32_t(size), data};
    RawPicture* pic = WIZIMAGE_GetPicture(&file, 0, background);
    TOOLMEM_Free(data);
    return pic;
}

RawPicture* WIZIMAGE_GetPicture(const WizImageFile* file, int32_t state, uint8_t background) {
    Header h;
    if (!ReadHeader(file, state, h)) return nullptr;
    RawPicture* pic = RAWPICT_New(h.width, h.height);
    if (!pic) return nullptr;
    const Payload rgbs = StatePart(file, state, MakeId("RGBS"));
    if (rgbs && rgbs.size >= sizeof pic->palette->rgb)
        std::memcpy(pic->palette->rgb, rgbs.data, sizeof pic->palette->rgb);
    else
        RAWPAL_SetDefault(pic->palette);
    RAWBITM_Fill(pic->bitmap, background);
    TOOLRECT clip;
    TOOLRECT_FromSize(&clip, h.width, h.height);
    if (!WIZIMAGE_DrawState(pic->bitmap, file, 0, 0, state, &clip, 0, nullptr, 0)) {
        RAWPICT_Free(pic);
        return nullptr;
    }
    return pic;
}

bool WIZIMAGE_DrawState(RawBitmap* target, const WizImageFile* file, int32_t x, int32_t y, int32_t state,
                        const TOOLRECT* clip, uint32_t flags, const TOOLRECT* source, uint32_t value) {
    Work work(file, target);
    DrawStateAt(target, file, x, y, state, clip, flags, source, value, 0, work);
    return !work.Spent();
}

bool WIZIMAGE_DrawComposite(RawBitmap* target, const WizImageFile* file, const uint8_t* wizd, int32_t x,
                            int32_t y, const TOOLRECT* stateRect, const TOOLRECT* clip, uint32_t flags,
                            uint32_t value, int32_t width, int32_t height) {
    Work work(file, target);
    DrawCompositeAt(target, file, wizd, x, y, clip, flags, value, width, height, 0, work);
    return !work.Spent();
}
