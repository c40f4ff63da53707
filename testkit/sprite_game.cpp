/*
 * Builds the sprite test game. A single boot script loads the room and shows the sample sprites.
 * It lets them move for kSpriteGameFrames frames, stops them, and gives their group an offset and
 * a clip rectangle. It then logs three point queries as digits. SpriteGameFinalPlace computes
 * where each moving sprite ends up, so tests and the query points agree on positions.
 */
#include "testkit/sprite_game.h"

#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"

namespace testkit {

namespace {

// These are sub-command codes for SpriteCommand, SpriteGroupCommand and SpriteQuery. The same
// number 57 appears under two different commands.
constexpr int kRange = 57, kVelocity = 77, kAnimate = 82;
constexpr int kSelectGroup = 57, kGroupOffset = 65, kGroupClip = 67;
constexpr int kSpriteAtPoint = 45;

// Pushes the sprite under (x, y) of the group (0: any), by its drawn
// rectangle, without class conditions, and writes it into the log as a
// digit.
void LogSpriteAt(ScriptAssembler& a, VarRef log, int x, int y, int group) {
    // The handle and '0' go beneath the query result. Adding the result to '0' logs 0..9 as one
    // digit.
    a.PushVariable(log).PushByte('0');
    a.PushValue(x).PushValue(y).PushValue(group).PushValue(1).PushList({}).SpriteQuery(kSpriteAtPoint);
    a.Add().WriteFile(kWriteByte);
}

}  // namespace

// A start of (20, 30) with velocity (2, 1) ends at (20 + 10 * 2 + 10, 30 + 10 + 5) = (50, 45).
SamplePoint SpriteGameFinalPlace(int i) {
    return {kSampleSpriteStarts[i].x + kSpriteGameFrames * kSampleSpriteVelocity.x + kSpriteGameOffset.x,
            kSampleSpriteStarts[i].y + kSpriteGameFrames * kSampleSpriteVelocity.y + kSpriteGameOffset.y};
}

void WriteSpriteGame(const std::string& folder, const std::string& game, const std::string& program) {
    const VarRef log = Global(100);
    const VarRef frames = Global(101);
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    boot.PushValue(1).LoadRoom();
    boot.BreakHere();

    // The sprites move at the end of each frame: kSpriteGameFrames steps
    // until the script runs again that many frames later.
    EmitSampleSprites(boot);
    // The loop yields, decrements and repeats while frames > 0, so it runs kSpriteGameFrames
    // yields.
    boot.PushValue(kSpriteGameFrames).WriteVariable(frames);
    boot.Label("moving").BreakHere().DecVariable(frames);
    boot.PushVariable(frames).PushByte(0).Greater().JumpIfTrue("moving");
    // Range 1..3, then velocity (0, 0) and animation 0, stop the moving sprites.
    boot.PushValue(1).PushValue(3).SpriteCommand(kRange);
    boot.PushValue(0).PushValue(0).SpriteCommand(kVelocity);
    boot.PushValue(0).SpriteCommand(kAnimate);
    boot.PushValue(kSampleSpriteGroup).SpriteGroupCommand(kSelectGroup);
    boot.PushValue(kSpriteGameOffset.x).PushValue(kSpriteGameOffset.y).SpriteGroupCommand(kGroupOffset);
    // The clip rectangle is columns 0..147 and rows 0..479.
    boot.PushValue(0)
        .PushValue(0)
        .PushValue(kSpriteGameClipRight)
        .PushValue(479)
        .SpriteGroupCommand(kGroupClip);
    // The point search looks at what the last frame drew.
    boot.BreakHere();

    EmitOpenForWriting(boot, log, game + ".log");
    EmitWriteText(boot, log, "found ");
    const SamplePoint second = SpriteGameFinalPlace(1);
    LogSpriteAt(boot, log, second.x + kSampleSpriteSize / 2, second.y + kSampleSpriteSize / 2,
                kSampleSpriteGroup);
    EmitWriteText(boot, log, " ");
    LogSpriteAt(boot, log, kSampleStillSpritePlace.x + kSampleStillSpriteSize / 2,
                kSampleStillSpritePlace.y + kSampleStillSpriteSize / 2, 0);
    EmitWriteText(boot, log, " ");
    const SamplePoint third = SpriteGameFinalPlace(2);
    // This point is 4 columns right of the clip edge, on the third sprite's middle row.
    LogSpriteAt(boot, log, kSpriteGameClipRight + 4, third.y + kSampleSpriteSize / 2, kSampleSpriteGroup);
    EmitClose(boot, log);
    // The script waits three frames after closing the log, then quits.
    boot.PushByte(3).WaitFrames();
    EmitQuit(boot);
    boot.EndScript();

    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "sprites");
    AddSampleSpriteImages(builder);
    builder.AddScript(1, boot.Finish());
    builder.Write();
    WriteDefaultsFile(folder, game, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

}  // namespace testkit
