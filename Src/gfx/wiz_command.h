// The image command: a record whose fields say which image, state,
// position, flags, rectangle, file, colours and coordinates an operation
// uses, and the executor that carries out the record's operation (draw,
// capture, load from and save to a file, remap changes, a blank image and
// the edits of a raw image). Scripts fill one record of their own field by
// field; the sprites build records of their own for each draw.
#pragma once

#include <array>
#include <cstdint>

// Bits of the given-fields mask: which optional fields of the record were set.
inline constexpr uint32_t kWizCmdPosition = 0x1;
inline constexpr uint32_t kWizCmdPolygon = 0x2;  // first polygon of a polygon capture
inline constexpr uint32_t kWizCmdShadow = 0x4;
inline constexpr uint32_t kWizCmdScale = 0x8;
inline constexpr uint32_t kWizCmdAngle = 0x10;
inline constexpr uint32_t kWizCmdDrawFlags = 0x20;
inline constexpr uint32_t kWizCmdRemap = 0x40;
inline constexpr uint32_t kWizCmdCompression = 0x100;
inline constexpr uint32_t kWizCmdRect = 0x200;
inline constexpr uint32_t kWizCmdState = 0x400;
inline constexpr uint32_t kWizCmdFileName = 0x800;
inline constexpr uint32_t kWizCmdSecondPolygon = 0x1000;
inline constexpr uint32_t kWizCmdWidth = 0x2000;
inline constexpr uint32_t kWizCmdHeight = 0x4000;
inline constexpr uint32_t kWizCmdPalette = 0x8000;
inline constexpr uint32_t kWizCmdTargetImage = 0x10000;
inline constexpr uint32_t kWizCmdColour = 0x20000;
inline constexpr uint32_t kWizCmdCoordinates = 0x40000;
inline constexpr uint32_t kWizCmdSourceImage = 0x80000;

// Operations of the record; 0, 5 and any other value do nothing.
inline constexpr uint32_t kWizOpNone = 0;
inline constexpr uint32_t kWizOpDraw = 1;
inline constexpr uint32_t kWizOpCapture = 2;
inline constexpr uint32_t kWizOpLoad = 3;
inline constexpr uint32_t kWizOpSave = 4;
inline constexpr uint32_t kWizOpRemap = 6;
inline constexpr uint32_t kWizOpPolygonCapture = 7;
inline constexpr uint32_t kWizOpCreate = 8;
inline constexpr uint32_t kWizOpFillRect = 9;
inline constexpr uint32_t kWizOpLine = 10;
inline constexpr uint32_t kWizOpPixel = 11;
inline constexpr uint32_t kWizOpFloodFill = 12;

// Draw flag of a capture: the area comes from the background buffer.
inline constexpr int32_t kWizCaptureFromBackground = 8;
// Compression field of a capture that asks for run-length rows.
inline constexpr uint32_t kWizCaptureRle = 1;

inline constexpr int kWizCmdFileNameSize = 260;
inline constexpr int kWizCmdMaxRemaps = 256;

// Defaults of the fields that were not given.
inline constexpr uint32_t kWizCmdDefaultScale = 256;
inline constexpr uint32_t kWizCmdDefaultWidth = 640;
inline constexpr uint32_t kWizCmdDefaultHeight = 480;

// Results of load and save in system variables 119 (and 8 for a load).
inline constexpr int32_t kWizFileOk = 0;
inline constexpr int32_t kWizFileNotImage = -1;  // not an image, or an unsupported file kind
inline constexpr int32_t kWizFileShort = -2;     // short read or write
inline constexpr int32_t kWizFileCannotOpen = -3;

// A field counts only when its bit is in given; the executor takes the
// defaults for the others whatever the field holds.
struct ImageCommand {
    std::array<char, kWizCmdFileNameSize> fileName{};
    int32_t left = 0;  // rectangle: clip of a draw, area of a capture, limit of an edit
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t given = 0;
    uint32_t operation = kWizOpNone;
    int32_t drawFlags = 0;  // draw flags of wiz_draw.h; kWizCaptureFromBackground for a capture
    int32_t x = 0;          // position of a draw, hot spot of a created image
    int32_t y = 0;
    uint32_t compression = 0;  // capture: kWizCaptureRle, anything else raw
    uint32_t fileKind = 0;     // save: must be 0
    int32_t angle = 0;         // degrees
    uint32_t state = 0;
    uint32_t scale = 0;  // 1/256 units
    uint32_t shadowImage = 0;
    uint32_t polygon = 0;
    uint32_t secondPolygon = 0;
    uint32_t image = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t palette = 0;      // script palette whose map translates the draw
    uint32_t sourceImage = 0;  // source of a masked draw; the image is then the mask
    std::array<uint8_t, kWizCmdMaxRemaps> remapValues{};   // new map value per colour index
    std::array<uint8_t, kWizCmdMaxRemaps> remapIndexes{};  // the indexes to change, in order
    uint32_t remapCount = 0;
    uint32_t targetImage = 0;  // raw image drawn into instead of the screen
    uint8_t colour = 0;        // edit colour
    int32_t x1 = 0;            // edit coordinates: rectangle corners, line ends, point (x1, y1)
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

// Carries out the record's operation. Load and save report to system
// variable 119, a load to variable 8 as well (kWizFile*).
void ExecuteWizCommand(const ImageCommand& command);
