#include "gfx/wiz_command.h"

#include <algorithm>
#include <string>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/room_redraw.h"
#include "gfx/seed_fill.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_turned_draws.h"
#include "platform/file_system.h"
#include "platform/win_path.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/file_handles.h"
#include "system/tracked_memory.h"

namespace {

// Parts of a blank image made by the command: palette, hot spot and remap table.
constexpr int32_t kCreatedImageParts = kRawWizPalette | kRawWizSpot | kRawWizRemap;
constexpr int32_t kCreatedImageBits = 8;

bool Given(const ImageCommand& c, uint32_t bit) {
    return (c.given & bit) != 0;
}

int StateOf(const ImageCommand& c) {
    return Given(c, kWizCmdState) ? static_cast<int>(c.state) : 0;
}

int32_t DrawFlagsOf(const ImageCommand& c) {
    return Given(c, kWizCmdDrawFlags) ? c.drawFlags : 0;
}

Rect RectOf(const ImageCommand& c) {
    return Rect{c.left, c.top, c.right, c.bottom};
}

// The fields that only the newer command reads.
bool HasNewerCommand() {
    return Build().hasNewerImageCommand;
}

// An image number of the record when its bit is given, else 0 (none).
int OptionalImage(const ImageCommand& c, uint32_t bit, uint32_t value) {
    return Given(c, bit) ? static_cast<int>(value) : 0;
}

// Sticks the images so that loading one cannot purge another, fetches each
// twice (loading a later one may have moved an earlier one), unsticks them
// and requires each to be resident. Image 0 is never resident.
void MakeImagesResident(const int* images, int count) {
    for (int i = 0; i < count; ++i)
        if (images[i] != 0) GLOBSTUCK(kGlobImages, images[i]);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i)
            if (images[i] != 0) GetGlobAddr(kGlobImages, images[i]);
    for (int i = 0; i < count; ++i)
        if (images[i] != 0) GLOBUNSTUCK(kGlobImages, images[i]);
    for (int i = 0; i < count; ++i)
        if (images[i] == 0 || !GetRawGlobAddr(kGlobImages, images[i]))
            DRISKERROR("Image %d missing for image operation", images[i]);
}

// The record's file name, cut at its last character when it has no end.
std::string FileNameOf(const ImageCommand& c) {
    const auto end = std::find(c.fileName.begin(), c.fileName.end(), '\0');
    return std::string(c.fileName.begin(), end);
}

// The pixels of a raw state (compression 0, 2 or 3 with "WIZH" and enough
// "WIZD" for its width and height) as an 8-bit bitmap; false otherwise.
bool GetRawWizBitmap(int image, int state, BitmapRef& bitmap) {
    WizHeader header;
    if (!ReadWizHeader(kGlobImages, image, state, header)) return false;
    if (header.compression != kWizRaw && header.compression != kWizRaw16 && header.compression != kWizRaw32)
        return false;
    uint8_t* pixels = GetWizRawPixels(kGlobImages, image, state);
    if (!pixels) return false;
    bitmap = BitmapRef{pixels, header.width, header.height};
    return true;
}

void Draw(const ImageCommand& c) {
    const bool newer = HasNewerCommand();
    const int image = static_cast<int>(c.image);
    const int source = newer ? OptionalImage(c, kWizCmdSourceImage, c.sourceImage) : 0;
    const int shadow = OptionalImage(c, kWizCmdShadow, c.shadowImage);
    const int target = newer ? OptionalImage(c, kWizCmdTargetImage, c.targetImage) : 0;
    const int palette = newer ? OptionalImage(c, kWizCmdPalette, c.palette) : 0;
    int images[4] = {image};
    int count = 1;
    for (const int optional : {source, shadow, target})
        if (optional != 0) images[count++] = optional;
    MakeImagesResident(images, count);
    const int state = StateOf(c);
    const int32_t flags = DrawFlagsOf(c);
    const int32_t x = Given(c, kWizCmdPosition) ? c.x : 0;
    const int32_t y = Given(c, kWizCmdPosition) ? c.y : 0;
    const bool scaled = Given(c, kWizCmdScale);
    const bool turned = Given(c, kWizCmdAngle);

    BitmapRef targetBitmap{};
    if (target != 0 && !GetRawWizBitmap(target, 0, targetBitmap))
        DRISKERROR("Image %d is invalid for rendering into", target);

    if (target == 0 && IsFullRedraw()) {
        // Draws made while the room is redrawn in full are queued; a queued
        // row holds no source image, scale or angle.
        if (source != 0 || scaled || turned) {
            if (newer) DRISKERROR("Can't do this command in the enter script.");
            DRISKERROR("Can't buffer complex transformation");
        }
        QueueWizDrawWith(image, state, x, y, flags, shadow, palette);
        return;
    }

    Rect clipStorage = RectOf(c);
    const Rect* clip = Given(c, kWizCmdRect) ? &clipStorage : nullptr;
    const BitmapRef* into = target != 0 ? &targetBitmap : nullptr;
    if (source != 0) {
        DrawWizMasked(image, state, x, y, source, 0, flags, palette, clip, into);
    } else if (!scaled && !turned) {
        uint8_t* drawn = DrawWiz(image, state, x, y, flags, shadow, clip, palette, into);
        // The command has no use for a buffer that the flags ask for.
        if (drawn && (flags & kWizFlagNewBuffer)) PM_free(drawn);
    } else {
        const int32_t angle = turned ? c.angle : 0;
        const int32_t scale =
            scaled ? static_cast<int32_t>(c.scale) : static_cast<int32_t>(kWizCmdDefaultScale);
        const uint8_t* map = palette != 0 && Build().hasWizPaletteMaps ? GetPaletteMap(palette) : nullptr;
        DrawWizRotatedScaled(image, state, x, y, shadow, angle, scale, clip, flags, into, map);
    }
}

void Capture(const ImageCommand& c) {
    const bool fromBackground = (DrawFlagsOf(c) & kWizCaptureFromBackground) != 0;
    const bool compress = Given(c, kWizCmdCompression) && c.compression == kWizCaptureRle;
    CaptureWizImage(kGlobImages, static_cast<int>(c.image), c.left, c.top, c.right, c.bottom, fromBackground,
                    compress);
    // Saved games store modified images, so the capture survives a save.
    GLOBMODIFIED(kGlobImages, static_cast<int>(c.image));
}

void SetLoadResult(int32_t result) {
    SetGlobalVar(kVarSaveLoadResult, result);
    if (HasNewerCommand()) SetGlobalVar(kVarFailureFlag, result);
}

// The file's first block, when it is an image. Its size is checked against
// the file and the heap before anything is allocated, so that a claim larger
// than the file never reaches the heap and an image the heap cannot hold is
// not the end of the game; both drop the image and answer as a short read.
int32_t LoadImageFile(int slot, int image) {
    const uint32_t tag = PF_ReadLong(slot);
    if (PF_Error(slot) || (tag != kWizId && tag != kWizMultiId)) return kWizFileNotImage;
    const uint32_t size = PF_ReadLongBE(slot);
    const int32_t fileSize = PF_FileSize(slot);
    if (!PF_Error(slot) && size < kBlockHeaderSize) return kWizFileNotImage;
    if (PF_Error(slot) || fileSize < 0 || size > static_cast<uint32_t>(fileSize) ||
        !CanAllocateGlob(kGlobImages, image, static_cast<int32_t>(size))) {
        NukeGlob(kGlobImages, image);
        return kWizFileShort;
    }
    PF_Seek(slot, 0, kSeekStart);
    uint8_t* glob = AllocateGlob(kGlobImages, image, static_cast<int32_t>(size));
    if (PF_Read(slot, glob, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        NukeGlob(kGlobImages, image);
        return kWizFileShort;
    }
    GLOBMODIFIED(kGlobImages, image);
    return kWizFileOk;
}

void Load(const ImageCommand& c) {
    if (!Given(c, kWizCmdFileName)) return;
    const std::string name = FileNameOf(c);
    const int slot = PF_Open(name.c_str(), "rb", 0);
    if (slot == kNoFile) {
        if (!HasNewerCommand()) DRISKERROR("Unable to open for read \"%s\"", name.c_str());
        SetLoadResult(kWizFileCannotOpen);
        return;
    }
    const int32_t result = LoadImageFile(slot, static_cast<int>(c.image));
    SetLoadResult(result);
    PF_Close(slot);
}

void Save(const ImageCommand& c) {
    if (!Given(c, kWizCmdFileName)) return;
    if (c.fileKind != 0) {
        SetGlobalVar(kVarFailureFlag, kWizFileNotImage);
        return;
    }
    const int image = static_cast<int>(c.image);
    const int images[] = {image};
    MakeImagesResident(images, 1);
    const std::string name = FileNameOf(c);
    // A failed save deletes the file only when this call created it: a file
    // that was there before (a device, say) is left alone.
    const std::string host = platform::HostPath(name);
    const bool existed = platform::PathExists(host);
    const int slot = PF_Open(name.c_str(), "wb", 0);
    if (slot == kNoFile) {
        SetGlobalVar(kVarFailureFlag, kWizFileCannotOpen);
        return;
    }
    // The block's own size, never beyond the memory that holds it.
    const uint8_t* glob = GetGlobAddr(kGlobImages, image);
    const int32_t heapSize = GetGlobHeapSize(kGlobImages, image);
    const int32_t size = heapSize < static_cast<int32_t>(kBlockHeaderSize)
                             ? std::max(heapSize, 0)
                             : static_cast<int32_t>(std::min<int64_t>(BlockSize(glob), heapSize));
    const bool written = PF_Write(slot, glob, size) == size && !PF_Error(slot);
    PF_Close(slot);
    if (!written && !existed) platform::RemoveFile(host);
    SetGlobalVar(kVarFailureFlag, written ? kWizFileOk : kWizFileShort);
}

void ChangeRemap(const ImageCommand& c) {
    if (!Given(c, kWizCmdRemap)) return;
    const int image = static_cast<int>(c.image);
    const int state = StateOf(c);
    uint8_t* rmap = GetWizRemap(kGlobImages, image, state);
    if (!rmap) DRISKERROR("Image %d state %d missing remap table", image, state);
    GLOBMODIFIED(kGlobImages, image);
    WriteLE32(rmap + kBlockHeaderSize, kWizFixedRemapStamp);
    uint8_t* map = rmap + kBlockHeaderSize + 4;
    const uint32_t count = std::min<uint32_t>(c.remapCount, kWizCmdMaxRemaps);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t index = c.remapIndexes[i];
        map[index] = c.remapValues[index];
    }
}

void PolygonCapture(const ImageCommand& c) {
    // Nothing is captured from the polygons: the image is only kept as
    // changed, as a capture keeps it.
    GLOBMODIFIED(kGlobImages, static_cast<int>(c.image));
    if (!Given(c, kWizCmdPolygon)) DRISKERROR("Image poly capture no polygon 1 specified.");
}

void Create(const ImageCommand& c) {
    const int32_t width = Given(c, kWizCmdWidth) ? static_cast<int32_t>(c.width) : kWizCmdDefaultWidth;
    const int32_t height = Given(c, kWizCmdHeight) ? static_cast<int32_t>(c.height) : kWizCmdDefaultHeight;
    const Point spot{c.x, c.y};
    CreateRawWizImage(static_cast<int>(c.image), width, height, kCreatedImageParts, kCreatedImageBits,
                      Given(c, kWizCmdPosition) ? &spot : nullptr);
}

// Fill, line, pixel and flood fill on a raw state, inside the state's
// rectangle cut by the record's rectangle when one was given.
void EditRawImage(const ImageCommand& c) {
    const int image = static_cast<int>(c.image);
    const int state = StateOf(c);
    WizHeader header;
    if (!ReadWizHeader(kGlobImages, image, state, header))
        DRISKERROR("Image %d state %d invalid for rendering.", image, state);
    Rect limit;
    SetRectFromSize(limit, header.width, header.height);
    if (Given(c, kWizCmdRect) && !ClipRect(limit, RectOf(c))) return;
    BitmapRef bitmap;
    if (!GetRawWizBitmap(image, state, bitmap))
        DRISKERROR("Image %d state %d invalid for rendering.", image, state);
    const int32_t colour =
        Given(c, kWizCmdColour) ? c.colour : static_cast<uint8_t>(GetGlobalVar(kVarDefaultTextColour));
    const bool coordinates = Given(c, kWizCmdCoordinates);
    const Point start{c.x1, c.y1};
    switch (c.operation) {
        case kWizOpFillRect: {
            Rect area = coordinates ? Rect{c.x1, c.y1, c.x2, c.y2} : limit;
            if (ClipRect(area, limit)) FillBitmapRect(bitmap, area, colour);
            return;
        }
        case kWizOpLine:
            if (coordinates) DrawBitmapLine(bitmap, c.x1, c.y1, c.x2, c.y2, limit, colour);
            return;
        case kWizOpPixel:
            if (coordinates && PointInRect(limit, start)) PutBitmapPixel(bitmap, c.x1, c.y1, colour);
            return;
        case kWizOpFloodFill:
            if (coordinates && PointInRect(limit, start)) {
                Rect filled;
                FloodFillBitmap(bitmap, c.x1, c.y1, colour, &limit, &filled);
            }
            return;
        default:
            return;
    }
}

}  // namespace

void ExecuteWizCommand(const ImageCommand& command) {
    switch (command.operation) {
        case kWizOpDraw:
            Draw(command);
            return;
        case kWizOpCapture:
            Capture(command);
            return;
        case kWizOpLoad:
            Load(command);
            return;
        case kWizOpSave:
            Save(command);
            return;
        case kWizOpRemap:
            ChangeRemap(command);
            return;
        case kWizOpPolygonCapture:
            PolygonCapture(command);
            return;
        case kWizOpCreate:
            Create(command);
            return;
        case kWizOpFillRect:
        case kWizOpLine:
        case kWizOpPixel:
        case kWizOpFloodFill:
            if (HasNewerCommand()) EditRawImage(command);
            return;
        default:
            return;
    }
}
