#include "commands/ops_video.h"

#include "core/error_report.h"
#include "devices/video.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/text_operand.h"
#include "script/variables.h"
#include "system/file_handles.h"

namespace {

enum VideoCommandKind : int32_t { kVideoNone = 0, kVideoPlay = 49, kVideoClose = 165 };

// The command that the sub-opcodes of OpVideoCommand put together; it lives
// on between opcodes until sub-opcode 57 starts a new one.
struct VideoCommand {
    char name[kMaxPathLength];
    int32_t command;
    int32_t flags;
    int32_t image;
};

VideoCommand g_videoCommand;

void ExecuteVideoCommand() {
    VideoCommand& c = g_videoCommand;
    if (c.command == kVideoPlay) {
        // A play without flags plays into the background.
        if (c.flags == 0) c.flags = kVideoDefaultFlags;
        const int32_t image = (c.flags & kVideoToImage) ? c.image : 0;
        SetGlobalVar(kVarFailureFlag, OpenVideo(c.name, c.flags, image));
    } else if (c.command == kVideoClose) {
        CloseVideo();
    }
}

}  // namespace

// Sub-opcode byte: 57 value starts a new command (the value has no use), 49
// file name plays it, 165 closes the clip, 54 value adds clip flags, 63 image
// names the target image, 255 carries the command out.
void OpVideoCommand() {
    VideoCommand& c = g_videoCommand;
    const int sub = FetchScriptByte();
    switch (sub) {
        case 57:
            PopValue();
            c = VideoCommand{};
            break;
        case 49:
            PopTextOperand(c.name, kMaxPathLength - 1);
            c.command = kVideoPlay;
            break;
        case 165:
            c.command = kVideoClose;
            break;
        case 54:
            c.flags |= PopValue();
            break;
        case 63:
            c.image = PopValue();
            if (c.image != 0) c.flags |= kVideoToImage;
            break;
        case 255:
            ExecuteVideoCommand();
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

// Sub-opcode byte and a value that is dropped → the clip's width (32),
// height (33), frame count (36), current frame (52) or image (63); 139 takes
// two values → the summary item.
void OpVideoQuery() {
    const int sub = FetchScriptByte();
    if (sub == 139) {
        const int32_t item = PopValue();
        const int32_t ignored = PopValue();
        PushValue(GetVideoSummaryItem(ignored, item));
        return;
    }
    int32_t result = 0;
    switch (sub) {
        case 32:
            result = GetVideoWidth();
            break;
        case 33:
            result = GetVideoHeight();
            break;
        case 36:
            result = GetVideoFrameCount();
            break;
        case 52:
            result = GetVideoFrame();
            break;
        case 63:
            result = GetVideoImage();
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
    PopValue();
    PushValue(result);
}

void ResetVideoOpcodes() {
    g_videoCommand = VideoCommand{};
}

void RegisterVideoOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_VIDEO_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
