/*
 * Actors' aux frames move through two fixed-size queues, one of frames to draw and one of
 * rectangles to erase. Drawing a frame finds the costume's "AUXD" entry, may load the frame from
 * the costume's data file ("FREL") or from a named file ("DISP") and unpack it when it is LZSS,
 * then draws its "AXFD" picture by codec onto virtual screen 0. It then marks the "AXUR"
 * rectangles dirty and stores the "AXER" rectangle in the actor's aux state. ZVQueueEraseAuxActor
 * queues that stored rectangle, and EraseQueuedAuxRects restores the background under it. Both
 * flushes empty their queue even while actor drawing is stopped.
 */
#include "world/aux_frames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/aux_kernels.h"
#include "gfx/virtual_screens.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/rmem.h"
#include "store/room_files.h"
#include "system/file_handles.h"
#include "world/actors.h"
#include "world/lzss.h"

namespace {

// Each count is the number of rows in use. Rows at or past it hold stale data.
struct AuxQueues {
    AuxFrameRow frames[kAuxQueueRows];
    int frameCount;
    AuxEraseRow erases[kAuxQueueRows];
    int eraseCount;
};

AuxQueues g_aux;

}  // namespace

void ZVQueueAnimAuxFrame(int actor, int frame) {
    // When the queue is full, the frame is dropped with a warning.
    if (g_aux.frameCount >= kAuxQueueRows) {
        DRISKWARNING("ZVQueueAnimAuxFrame():Queue full.");
        return;
    }
    g_aux.frames[g_aux.frameCount++] = AuxFrameRow{actor, frame};
}

void ZVQueueEraseAuxActor(int actor) {
    if (g_aux.eraseCount >= kAuxQueueRows) {
        DRISKWARNING("ZVQueueEraseAuxActor():Queue full.");
        return;
    }
    const AuxState& aux = GetActorRecord(actor).aux;
    // Only an actor whose pending flag is set has a rectangle to erase. In this file only
    // TakeFrameRects sets that flag.
    if (aux.pending == 0) return;
    // The rectangle is copied now, so later changes to the aux state do not affect this row.
    g_aux.erases[g_aux.eraseCount++] = AuxEraseRow{actor, aux.left, aux.top, aux.right, aux.bottom};
}

void EraseQueuedAuxRects() {
    if (!IsActorDrawingStopped()) {
        for (int i = 0; i < g_aux.eraseCount; ++i) {
            const AuxEraseRow& r = g_aux.erases[i];
            // A row whose top lies below its bottom is skipped.
            if (r.top <= r.bottom) RestoreBackgroundRect(r.left, r.top, r.right, r.bottom);
        }
    }
    // The queue is cleared even while drawing is stopped, which drops the queued erases.
    g_aux.eraseCount = 0;
}

int AuxFrameQueueCount() {
    return g_aux.frameCount;
}

const AuxFrameRow& GetAuxFrameRow(int row) {
    // Valid rows run from 0 to count − 1. An empty queue accepts no row.
    CheckRange("Aux frame row %d out of range", row, 0, g_aux.frameCount - 1);
    return g_aux.frames[row];
}

int AuxEraseQueueCount() {
    return g_aux.eraseCount;
}

const AuxEraseRow& GetAuxEraseRow(int row) {
    CheckRange("Aux erase row %d out of range", row, 0, g_aux.eraseCount - 1);
    return g_aux.erases[row];
}

void ResetAuxQueues() {
    // Value-initialising the queues sets both counts to zero.
    g_aux = AuxQueues{};
}

namespace {

constexpr uint32_t kAKAX = MakeId("AKAX");
constexpr uint32_t kAXFD = MakeId("AXFD");
constexpr uint32_t kAXUR = MakeId("AXUR");
constexpr uint32_t kAXER = MakeId("AXER");
constexpr uint32_t kCLRS = MakeId("CLRS");
constexpr uint32_t kFREL = MakeId("FREL");
constexpr uint32_t kDISP = MakeId("DISP");
constexpr uint32_t kNAME = MakeId("NAME");
constexpr uint32_t kFOFF = MakeId("FOFF");
constexpr uint32_t kFLEN = MakeId("FLEN");
constexpr uint32_t kLZSS = MakeId("LZSS");
constexpr uint32_t kLZHD = MakeId("LZHD");
constexpr uint32_t kDATA = MakeId("DATA");

// This is the only method value that UnpackFrame accepts.
constexpr uint32_t kLzssMethod = 8192;
constexpr int kCodecNone = 0;
constexpr int kCodecBackgroundRows = 1;
constexpr int kCodecDelta = 16;
constexpr int kCodecColours32 = 32;
constexpr int kAuxColours = 32;
constexpr int32_t kFullWidth = 640;
constexpr int32_t kFullHeight = 480;
// The "AXFD" header is u16 codec, s16 x, s16 y, u16 width and u16 height.
constexpr uint32_t kFrameHeaderBytes = 10;
// A rectangle is four s16 values: left, top, right and bottom.
constexpr uint32_t kRectBytes = 8;

// A frame read from a file, in a tagged block that is freed however the
// drawing ends.
struct RmemFree {
    void operator()(uint8_t* p) const { RMEM_free(p); }
};
using FrameBlock = std::unique_ptr<uint8_t, RmemFree>;

// BlockSize includes the header, so the header size is subtracted.
uint32_t PayloadSize(const uint8_t* block) {
    return BlockSize(block) - kBlockHeaderSize;
}

// The u32 at payload offset 0 of the child, or fallback without it; false
// when the child is too short to hold it.
bool ReadChildU32(uint8_t* container, uint32_t id, uint32_t fallback, uint32_t& value) {
    // A missing child yields the fallback and true. A child whose payload is shorter than 4 bytes
    // yields false.
    const uint8_t* block = FindBlockHook(id, container);
    if (!block) {
        value = fallback;
        return true;
    }
    if (PayloadSize(block) < 4) return false;
    value = ReadLE32(block + kBlockHeaderSize);
    return true;
}

// Reads length bytes at position of the open file into a tagged block; a
// length that runs past the file, or that cannot hold a block of the size
// its header gives, fails.
FrameBlock ReadFrameBlock(int slot, int64_t position, int64_t length) {
    // position is checked against fileSize first, so fileSize − position cannot go negative. The
    // length must be large enough to hold a block header.
    const int64_t fileSize = PF_FileSize(slot);
    if (position < 0 || length < kBlockHeaderSize || position > fileSize || length > fileSize - position)
        return nullptr;
    FrameBlock block(static_cast<uint8_t*>(RMEM_alloc(static_cast<int32_t>(length), "DisplacedAux")));
    PF_Seek(slot, static_cast<int32_t>(position), kSeekStart);
    // The block's own size must lie between the header size and length, so later lookups stay
    // inside the buffer. Every failure also clears the file's error state.
    if (PF_Read(slot, block.get(), static_cast<int32_t>(length)) != length || PF_Error(slot) ||
        BlockSize(block.get()) < kBlockHeaderSize || BlockSize(block.get()) > length) {
        PF_ClearError(slot);
        return nullptr;
    }
    return block;
}

// The frame lies in the data file that holds the costume, at the costume's
// offset plus "FOFF", "FLEN" bytes long or as long as the block found there.
FrameBlock LoadRelativeAuxFrame(int costume, uint8_t* frel) {
    // A costume out of range, or one without a disk, gives disk 0, and that is fatal.
    const int disk =
        costume > 0 && costume < GlobCount(kGlobCostume) ? GetGlobDiskNumber(kGlobCostume, costume) : 0;
    if (disk == 0)
        DRISKERROR("%s %d undefined in aux (room %d,max %d)", GlobTypeName(kGlobCostume), costume, disk,
                   GlobCount(kGlobCostume));
    // The file layer unmasks what it reads from the data file.
    const int64_t roomOffset = OpenRoom(disk);
    const int slot = *CurrentResourceFileVariable();
    uint32_t offset = 0, length = 0;
    if (!ReadChildU32(frel, kFOFF, 0, offset)) return nullptr;
    // The position is the room's offset in the file, plus the costume's offset, plus "FOFF".
    const int64_t position = roomOffset + GetGlobDiskOffset(kGlobCostume, costume) + offset;
    // A present "FLEN" that is too short fails the load.
    if (FindBlockHook(kFLEN, frel)) {
        if (!ReadChildU32(frel, kFLEN, 0, length)) return nullptr;
    } else {
        // Without "FLEN", the block header at the position is read and its size is taken as the
        // length.
        if (position < 0 || position + kBlockHeaderSize > PF_FileSize(slot)) return nullptr;
        uint8_t header[kBlockHeaderSize];
        PF_Seek(slot, static_cast<int32_t>(position), kSeekStart);
        if (PF_Read(slot, header, kBlockHeaderSize) != kBlockHeaderSize) return nullptr;
        length = BlockSize(header);
    }
    return ReadFrameBlock(slot, position, length);
}

// The frame lies in the file that "NAME" names, read raw from "FOFF" on,
// "FLEN" bytes or the rest of the file.
FrameBlock LoadDisplacedAuxFrame(uint8_t* disp) {
    const uint8_t* name = FindBlockHook(kNAME, disp);
    if (!name) return nullptr;
    const char* text = reinterpret_cast<const char*>(name + kBlockHeaderSize);
    // The name must end with a NUL inside its payload before it is used as a path.
    if (std::memchr(text, 0, PayloadSize(name)) == nullptr) return nullptr;
    uint32_t offset = 0, length = 0;
    if (!ReadChildU32(disp, kFOFF, 0, offset)) return nullptr;
    const bool hasLength = FindBlockHook(kFLEN, disp) != nullptr;
    if (hasLength && !ReadChildU32(disp, kFLEN, 0, length)) return nullptr;
    const std::string path(text);
    // The named file is opened with mask 0, and the saved mask is restored whether or not the open
    // succeeds.
    const uint8_t savedMask = CurrentFileMask();
    SetCurrentFileMask(0);
    const int slot = PF_Open(path.c_str(), "rb", 0);
    FrameBlock block;
    if (slot != kNoFile) {
        // Without "FLEN" the read runs from offset to the end of the file. An offset past the end
        // gives a negative length, which ReadFrameBlock rejects.
        const int64_t size = hasLength ? int64_t{length} : int64_t{PF_FileSize(slot)} - offset;
        block = ReadFrameBlock(slot, offset, size);
        PF_Close(slot);
    }
    SetCurrentFileMask(savedMask);
    return block;
}

// Unpacks an "LZSS" block into a new tagged block.
FrameBlock UnpackFrame(const FrameBlock& packed) {
    const uint8_t* header = FindBlockHook(kLZHD, packed.get());
    uint8_t* data = FindBlockHook(kDATA, packed.get());
    // The "LZHD" payload is a u32 method and a u32 unpacked size. The "DATA" payload starts with
    // two u32 stream offsets, counted from the start of the payload.
    if (!header || !data || PayloadSize(header) < 8 || PayloadSize(data) < 8) return nullptr;
    const uint32_t method = ReadLE32(header + kBlockHeaderSize);
    if (method != kLzssMethod) DRISKERROR("Unknown compression strain 0x%08x", method);
    const uint32_t size = ReadLE32(header + kBlockHeaderSize + 4);
    const uint8_t* payload = data + kBlockHeaderSize;
    const uint32_t payloadSize = PayloadSize(data);
    const uint32_t literals = ReadLE32(payload), tokens = ReadLE32(payload + 4);
    // A flag bit and two token bytes give at most 17 bytes: a larger size
    // cannot be what the streams hold.
    const uint64_t most = uint64_t{payloadSize} * 9;
    if (size < kBlockHeaderSize || size > most || literals > payloadSize || tokens > payloadSize)
        DRISKERROR("AUX: Second pass process failed");
    FrameBlock out(static_cast<uint8_t*>(RMEM_alloc(static_cast<int32_t>(size), "LZSS decomp")));
    // The four pointers are the byte after the two offsets, the literals offset, the tokens offset
    // and the end of the payload.
    const LzssStreams in{payload + 8, payload + literals, payload + tokens, payload + payloadSize};
    const uint8_t* end = DecodeLZSS(out.get(), out.get() + size, in);
    if (!end) DRISKERROR("AUX: Second pass process failed");
    // What the streams gave must be a whole block.
    const auto made = static_cast<uint32_t>(end - out.get());
    // An output shorter than its own header claims is returned as null, and FlushAuxFrame then
    // reports the failure.
    if (made < kBlockHeaderSize || BlockSize(out.get()) < kBlockHeaderSize || BlockSize(out.get()) > made)
        return nullptr;
    return out;
}

// The costume's "AUXD" of the frame.
uint8_t* FindAuxEntry(int actor, int frame) {
    uint8_t* costume = GetGlobAddr(kGlobCostume, static_cast<int>(GetActorRecord(actor).costume));
    // The costume may not be resident, in which case it counts as having no "AKAX".
    uint8_t* akax = costume ? FindBlockHook(kAKAX, costume) : nullptr;
    if (!akax) DRISKERROR("ZVFlushAuxQueue():NO AKAX block actor %d!", actor);
    uint8_t* auxd = findWrappedBlock(akax, frame);
    if (!auxd) DRISKERROR("ZVFlushAuxQueue():NO AUXD block actor %d!", actor);
    return auxd;
}

// The block with the ID in the loaded frame, else in the "AUXD", else in the
// costume.
uint8_t* FindFrameBlock(uint32_t id, uint8_t* loaded, int actor, int frame) {
    if (loaded) {
        if (uint8_t* b = FindBlockHook(id, loaded)) return b;
    }
    uint8_t* auxd = FindAuxEntry(actor, frame);
    if (uint8_t* b = FindBlockHook(id, auxd)) return b;
    return FindBlockHook(id, GetGlobAddr(kGlobCostume, static_cast<int>(GetActorRecord(actor).costume)));
}

// Draws the "AXFD" picture at (ax, ay); false when there is none.
bool DrawFramePicture(int actor, int frame, uint8_t* loaded, int32_t ax, int32_t ay, int& codec) {
    // The picture is looked up in the loaded frame, then the "AUXD" entry, then the costume.
    const uint8_t* axfd = FindFrameBlock(kAXFD, loaded, actor, frame);
    if (!axfd) {
        DRISKWARNING("ZVFlushAuxQueue():NO AXFD block actor %d state %d?", actor, frame);
        return false;
    }
    if (PayloadSize(axfd) < kFrameHeaderBytes)
        DRISKERROR("ZVFlushAuxQueue():bad AXFD block actor %d!", actor);
    const uint8_t* p = axfd + kBlockHeaderSize;
    // codec is returned to the caller, which passes it on to TakeFrameRects to choose the strip
    // mask.
    codec = ReadLE16(p);
    // x and y are signed offsets from the anchor, while width and height are unsigned.
    const int32_t x = static_cast<int16_t>(ReadLE16(p + 2)) + ax;
    const int32_t y = static_cast<int16_t>(ReadLE16(p + 4)) + ay;
    const int32_t w = ReadLE16(p + 6), h = ReadLE16(p + 8);
    const RleCodes codes{p + kFrameHeaderBytes, axfd + BlockSize(axfd)};
    const VirtualScreen& vs = GetVirtualScreen(0);
    uint8_t* pixels = ScreenPixels(0);
    uint8_t* background = ScreenBackground(0);
    // The band is the screen height, capped at 480 rows.
    const int32_t band = static_cast<int32_t>(std::min<uint32_t>(vs.height, kFullHeight));
    switch (codec) {
        case kCodecNone:
            break;
        case kCodecBackgroundRows:
            // Nothing is drawn when either buffer is missing.
            if (pixels && background)
                DrawAuxBackgroundRle(pixels + vs.xOffset, background + vs.xOffset, codes, kFullWidth, band, x,
                                     y, w, h, nullptr);
            break;
        case kCodecColours32: {
            // Codec 32 must start at x 0 and span the full width.
            if (x != 0 || w != kFullWidth) DRISKERROR("Actor %d invalid (%d,%d)[%d,%d]", actor, x, y, w, h);
            // The codes begin with 32 colours. When the codes are shorter than that, nothing is
            // drawn and restoreBackground is left as it was.
            if (codes.end - codes.begin < kAuxColours) break;
            // Only the frame's pixels inside the band are written.
            const int64_t first = std::max<int64_t>(0, -int64_t{y}) * kFullWidth;
            const int64_t count = std::min<int64_t>(int64_t{w} * h, (int64_t{band} - y) * kFullWidth);
            if (pixels && count > first) {
                uint8_t* origin = pixels + vs.xOffset + std::max(y, 0) * int64_t{kFullWidth};
                DecodeAuxRle32(origin, codes.begin, RleCodes{codes.begin + kAuxColours, codes.end}, first,
                               count);
            }
            MutableActorRecord(actor).restoreBackground = 1;
            break;
        }
        case kCodecDelta: {
            // The delta codec needs "CLRS" and a full 640 × 480 frame at the origin.
            const uint8_t* clrs = FindFrameBlock(kCLRS, loaded, actor, frame);
            if (!clrs) DRISKERROR("ZVFlushAuxQueue():NO CLRS block actor %d!", actor);
            if (x != 0 || y != 0 || w != kFullWidth || h != kFullHeight)
                DRISKERROR("Actor %d invalid (%d,%d)[%d,%d]", actor, x, y, w, h);
            uint8_t colours[kAuxColours] = {};
            // At most 32 colours are copied. A shorter "CLRS" leaves the remaining colours at 0.
            std::memcpy(colours, clrs + kBlockHeaderSize, std::min<uint32_t>(PayloadSize(clrs), kAuxColours));
            if (pixels && background)
                DecodeAuxDelta(pixels + vs.xOffset, background + vs.xOffset, colours, codes,
                               int64_t{band} * kFullWidth);
            break;
        }
        default:
            // Any other codec is fatal.
            DRISKERROR("Unimplemented compression type actor %d type %d!", actor, codec);
    }
    return true;
}

// Marks the update rectangles and takes the erase rectangle; nothing
// without update rectangles.
void TakeFrameRects(int actor, int frame, uint8_t* loaded, int32_t ax, int32_t ay, int codec) {
    const uint8_t* axur = FindFrameBlock(kAXUR, loaded, actor, frame);
    if (!axur) return;
    const uint32_t size = PayloadSize(axur);
    const uint8_t* p = axur + kBlockHeaderSize;
    // The payload is a u16 count followed by that many rectangles. The product is taken in 64 bits
    // so it cannot overflow.
    if (size < 2 || uint64_t{ReadLE16(p)} * kRectBytes > size - 2)
        DRISKERROR("ZVFlushAuxQueue():bad AXUR block actor %d!", actor);
    const int count = ReadLE16(p);
    // Only codec 32 marks the rectangles with the actor's strip mask bit. Other codecs pass 0.
    const uint64_t mask = codec == kCodecColours32 ? StripMaskBit(actor) : 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = p + 2 + i * kRectBytes;
        const int32_t left = static_cast<int16_t>(ReadLE16(r)) + ax;
        const int32_t top = static_cast<int16_t>(ReadLE16(r + 2)) + ay;
        const int32_t right = static_cast<int16_t>(ReadLE16(r + 4)) + ax;
        const int32_t bottom = static_cast<int16_t>(ReadLE16(r + 6)) + ay;
        // MarkDirtyRect takes left, right, top, bottom in that order.
        MarkDirtyRect(0, left, right, top, bottom, mask);
        ExtendActorStripExtents(actor, left, top, right, bottom);
    }
    const uint8_t* axer = FindFrameBlock(kAXER, loaded, actor, frame);
    if (!axer) return;
    if (PayloadSize(axer) < kRectBytes) DRISKERROR("ZVFlushAuxQueue():bad AXER block actor %d!", actor);
    const uint8_t* e = axer + kBlockHeaderSize;
    AuxState& aux = MutableActorRecord(actor).aux;
    // The pending flag lets ZVQueueEraseAuxActor queue this rectangle later.
    aux.pending = 1;
    aux.left = static_cast<int16_t>(ReadLE16(e)) + ax;
    aux.top = static_cast<int16_t>(ReadLE16(e + 2)) + ay;
    aux.right = static_cast<int16_t>(ReadLE16(e + 4)) + ax;
    aux.bottom = static_cast<int16_t>(ReadLE16(e + 6)) + ay;
}

void FlushAuxFrame(int actor, int frame) {
    const ActorRecord& a = CheckedActor(actor);
    // The anchor is the actor's position plus its animation offset. x is taken relative to the
    // screen's xOffset, and y is raised by the elevation.
    const int32_t ax = a.x + a.animOffsetX - static_cast<int32_t>(GetVirtualScreen(0).xOffset);
    const int32_t ay = a.y + a.animOffsetY - a.elevation;
    const int costume = static_cast<int>(a.costume);
    uint8_t* auxd = FindAuxEntry(actor, frame);
    FrameBlock loaded;
    bool stored = false;
    // "FREL" is checked before "DISP". An entry with neither draws from the "AUXD" and costume
    // blocks.
    if (uint8_t* frel = FindBlockHook(kFREL, auxd)) {
        stored = true;
        loaded = LoadRelativeAuxFrame(costume, frel);
    } else if (uint8_t* disp = FindBlockHook(kDISP, auxd)) {
        stored = true;
        loaded = LoadDisplacedAuxFrame(disp);
    }
    // The packed block is freed when the unpacked one replaces it.
    if (loaded && BlockId(loaded.get()) == kLZSS) loaded = UnpackFrame(loaded);
    // A stored frame that fails to load or to unpack is fatal.
    if (stored && !loaded) DRISKERROR("Actor %d aux %d failed", actor, frame);
    int codec = kCodecNone;
    // The loads may have moved the costume: the blocks are looked up afresh.
    if (DrawFramePicture(actor, frame, loaded.get(), ax, ay, codec))
        TakeFrameRects(actor, frame, loaded.get(), ax, ay, codec);
}

}  // namespace

void ZVFlushAuxQueue() {
    if (!IsActorDrawingStopped()) {
        for (int i = 0; i < g_aux.frameCount; ++i) {
            const AuxFrameRow& row = g_aux.frames[i];
            // Rows whose actor is −1 are skipped.
            if (row.actor != -1) FlushAuxFrame(row.actor, row.frame);
        }
    }
    // The queue is cleared even while drawing is stopped.
    g_aux.frameCount = 0;
}
