/*
 * Assembles and starts a small game that leaves many engine subsystems holding live state at once.
 * BusyGame turns the scripts and the two rooms into a GameBuilder. StartBusyGame writes those
 * files and the settings, sets the section, program location and data file names, then starts and
 * resets the engine. It then steps frames on the fake clock and sets further state through direct
 * engine calls. The files and settings are in place before the loader and engine start.
 */
#include "testkit/busy_game.h"

#include "core/build_profile.h"
#include "devices/cursors.h"
#include "devices/input.h"
#include "engine/engine.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "script/random_range.h"
#include "script/scheduler.h"
#include "shell/startup.h"
#include "store/glob_heap.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "world/object_state.h"
#include "world/objects.h"

namespace testkit {

namespace {

constexpr int kTickerScript = 2;
constexpr int kActorScript = 4;
constexpr int kArgumentsScript = 6;

GameBuilder BusyGame(const std::string& folder) {
    ScriptAssembler boot;
    // Boot starts the ticker, loads room 1, then starts the actor script and both sleepers. The
    // sleeper gets arguments 7, 8, 9; the arguments script gets -1 and 65536, a value that does
    // not fit in 16 bits.
    boot.PushByte(kTickerScript).PushList({}).StartScript();
    boot.PushValue(1).LoadRoom();
    boot.PushByte(kActorScript).PushList({}).StartScript();
    boot.PushByte(kBusySleeperScript).PushList({7, 8, 9}).StartScript();
    boot.PushByte(kArgumentsScript).PushList({-1, 65536}).StartScript().EndScript();

    ScriptAssembler ticker;
    // Adds one to the global every 3 jiffies, with no end.
    ticker.Label("top").IncVariable(Global(kBusyTickerVar)).PushByte(3).SleepJiffies().Jump("top");

    // Sleeps for ever, its arguments in its locals.
    ScriptAssembler sleeper;
    sleeper.Label("top").PushByte(60).SleepJiffies().Jump("top");

    ScriptAssembler actor;
    EmitSampleActorWalkAndTalk(actor);
    actor.EndScript();

    GameBuilder g(kBusyGame, folder);
    AddSampleRoom(g, 1, "stage");
    ObjectSpec flobject;
    flobject.number = kBusyFlObject;
    flobject.x = 16;
    flobject.y = 24;
    g.AddRoom(kBusySpareRoom, "wings").AddObject(flobject);
    g.SetObject(kBusyFlObject, {0, kOwnerInRoom, kBusySpareRoom, 0});
    AddSampleCast(g);
    g.AddScript(1, boot.Finish());
    g.AddScript(kTickerScript, ticker.Finish());
    g.AddScript(kActorScript, actor.Finish());
    const Bytes sleeping = sleeper.Finish();
    g.AddScript(kBusySleeperScript, sleeping);
    // Both script numbers share the same sleeping code, so only their arguments tell them apart.
    g.AddScript(kArgumentsScript, sleeping);
    g.AddArray({250, 3, 2, 6});
    return g;
}

}  // namespace

void StartBusyGame(const std::string& folder, FakeClock& clock, int frames) {
    const GameBuilder g = BusyGame(folder);
    g.Write();
    g.WriteSettings();
    SetGameSection(kBusyGame);
    SetProgramLocation("/nowhere/", "program");
    SetupDataFileNames();
    // 2 << 20 is 2 MiB of heap.
    PutIniInt(kKeyHeapSize, 2 << 20);
    PlatformStartLoader();
    EngineStart();
    // The start seeds the random numbers from the time of day; the busy game
    // runs alike every time.
    SeedRandom(kBusyRandomSeed);
    SetCompactOnEveryAllocation(true);
    EngineReset();
    // Each frame moves the fake clock 50 ms before running one engine frame, so frames = 20 covers
    // one simulated second.
    for (int f = 0; f < frames; ++f) {
        clock.Advance(50);
        EngineFrame(1);
    }
    AddPolygon(7, 1, 10, 10, 90, 10, 90, 60, 10, 60);
    AddPolygon(9, 0, 200, 200, 260, 210, 250, 280, 190, 260);
    PushSentence(3, 11, 12);
    // Elements past the third are zero by aggregate initialization.
    const int32_t args[kNumScriptArgs] = {4, 5, 6};
    QueueScriptStart(kBusySleeperScript, 0, 1, 0, args);
    // Sprites 3 and 4 both join group 2, so the group holds more than one member when its offset
    // is set.
    if (Build().hasSprites) {
        SetSpritePosition(3, 120, 80);
        SetSpriteVelocity(3, 2, -1);
        SetSpritePriority(3, 5);
        SetSpriteGroup(3, 2);
        SetSpriteGroup(4, 2);
        SetSpriteGroupOffset(2, 5, 6);
    }
    if (Build().hasScriptPalettes) SetPaletteSlotColor(2, 9, 10, 20, 30);
    putState(5, 3);
    putOwner(6, 2);
    putClass(7, 4, true);
    SetCursorShowCount(2);
    SetUserInputLevel(1);
}

}  // namespace testkit
