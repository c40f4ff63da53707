/*
 * Builds a test game in two steps. The clip's frames come from VideoGameClipPixel and a palette
 * built per frame, and are written as intro.nut. Then a boot script is assembled that plays that
 * clip twice, draws the resulting image, logs a line and quits. GameBuilder writes that script
 * into the folder together with the sample room. The clip is written first, so a failure there
 * returns false before any script is built.
 */
#include "testkit/video_game.h"

#include <string>

#include "testkit/clip_writer.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"

namespace testkit {

namespace {

constexpr int kPaletteChangeFrame = 5;
constexpr uint8_t kChangedBlue = 7;

}  // namespace

uint8_t VideoGameClipPixel(int x, int y, int frame) {
    // The sum wraps to a byte: (319, 199, 9) gives 527, which is stored as 15.
    return static_cast<uint8_t>(x + y + frame);
}

bool WriteVideoGame(const std::string& folder, const std::string& game) {
    ClipWriterSpec spec;
    spec.width = kVideoGameClipWidth;
    spec.height = kVideoGameClipHeight;
    for (int k = 0; k < kVideoGameClipFrames; ++k) {
        ClipWriterFrame f;
        for (int y = 0; y < kVideoGameClipHeight; ++y)
            for (int x = 0; x < kVideoGameClipWidth; ++x) f.pixels.push_back(VideoGameClipPixel(x, y, k));
        // Each frame carries 256 RGB triples (768 bytes), and only the blue byte depends on the
        // frame index.
        for (int c = 0; c < 256; ++c) {
            f.palette.push_back(static_cast<uint8_t>(c));
            f.palette.push_back(static_cast<uint8_t>(255 - c));
            f.palette.push_back(k >= kPaletteChangeFrame ? kChangedBlue : 0);
        }
        spec.frames.push_back(std::move(f));
    }
    if (!WriteClip(folder + "/intro.nut", spec)) return false;

    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    boot.PushValue(1).LoadRoom();
    boot.PushByte(2).SleepJiffies();
    // Into the screen, then into the image; each time until the clip has
    // closed itself after its last frame.
    for (const int image : {0, kVideoGameImage}) {
        // The label name carries the image number ("wait0", "wait5"), so the two passes get
        // distinct labels.
        const std::string wait = "wait" + std::to_string(image);
        boot.PushValue(0).VideoCommand(57);
        boot.PushStringArgument("intro.nut").VideoCommand(49);
        if (image == 0) boot.PushValue(1).VideoCommand(54);
        if (image != 0) boot.PushValue(image).VideoCommand(63);
        boot.VideoCommand(255);
        // Each pass yields once per loop with BreakHere and queries again until the answer is -1.
        boot.Label(wait).BreakHere().PushValue(0).VideoQuery(52).PushValue(-1).NotEqual().JumpIfTrue(wait);
    }
    boot.PushValue(kVideoGameImage).PushValue(kVideoGameImageX).PushValue(kVideoGameImageY).PushValue(0);
    boot.DrawImageAt();
    EmitOpenForWriting(boot, Global(100), "video.log");
    EmitWriteText(boot, Global(100), "clip done\n");
    EmitClose(boot, Global(100));
    boot.PushByte(2).SleepSeconds();
    EmitQuit(boot);
    boot.EndScript();

    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "video");
    builder.AddScript(1, boot.Finish());
    builder.Write();
    return true;
}

}  // namespace testkit
