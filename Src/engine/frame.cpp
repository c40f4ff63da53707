// The frame: the fixed sequence of steps that the main loop runs once per
// frame. The steps are listed in three tables, in the order they run: the
// steps of every frame up to the scripts and the restart check, then either
// the steps of a frame with no room loaded or those of a frame with a room.
// A subsystem's step takes its place in these tables and nowhere else.
#include <cstdint>

#include "commands/ops_image.h"
#include "core/build_profile.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "devices/cursors.h"
#include "devices/display.h"
#include "devices/input.h"
#include "devices/script_windows.h"
#include "devices/video.h"
#include "engine/engine.h"
#include "engine/save_file.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/room_redraw.h"
#include "gfx/sprite_frame.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw_queue.h"
#include "script/plugin_host.h"
#include "script/restart_request.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/room.h"
#include "store/save_request.h"
#include "world/actor_drawing.h"
#include "world/actor_strips.h"
#include "world/aux_frames.h"
#include "world/camera.h"
#include "world/objects.h"
#include "world/room_background.h"
#include "world/talk_text.h"
#include "world/walking.h"

namespace {

enum class StepResult { kContinue, kEndFrame };

using FrameStepFunction = StepResult (*)(int paint);

struct FrameStep {
    const char* name;
    FrameStepFunction run;
};

struct FrameState {
    bool fastForward = false;
    FrameStepObserver observer = nullptr;
};

FrameState g_frame;

// The arrow and modifier keys as the frame starts.
StepResult ReadArrowKeys(int) {
    // The input state is the main window's.
    SetGlobalVar(kVarArrowKeys, GetArrowKeyState());
    return StepResult::kContinue;
}

// One frame of the clip that plays, before the scripts of the frame look at
// it.
StepResult ServiceVideo(int) {
    // The clip's player is the platform side's.
    UpdateVideo();
    return StepResult::kContinue;
}

StepResult PluginStartOfFrame(int) {
    CallUserCodeStartOfFrame();
    return StepResult::kContinue;
}

StepResult PluginEndOfFrame(int) {
    CallUserCodeEndOfFrame();
    return StepResult::kContinue;
}

// The joysticks, then the keys and clicks of the frame with the hot keys.
StepResult ReadInputDevices(int) {
    // The input state is the main window's.
    PollJoysticks();
    ProcessHotKeys();
    return StepResult::kContinue;
}

// What the scripts of this frame read of the camera, the talk and the mouse.
StepResult SetInputVariables(int) {
    SetGlobalVar(kVarCameraX, GetCameraX());
    SetGlobalVar(kVarMessageActive, TalkStateByte());
    SetGlobalVar(kVarRoomMouseX, GetRoomMouseX());
    SetGlobalVar(kVarRoomMouseY, GetRoomMouseY());
    SetGlobalVar(kVarMouseX, GetMouseX());
    SetGlobalVar(kVarMouseY, GetMouseY());
    return StepResult::kContinue;
}

// Variables 60 to 62 count jiffies for scripts and may wrap.
void AddToVariable(int n, uint32_t amount) {
    SetGlobalVar(n, static_cast<int32_t>(static_cast<uint32_t>(GetGlobalVar(n)) + amount));
}

// Elapsed time in jiffies: added in full to the timer variables, and, held to
// 1..15, counted off the sleeping scripts, so that a long stall wakes a
// sleeping script no more than a quarter second early.
StepResult CountJiffies(int) {
    uint32_t jiffies = TicksSinceLastFrame() / Jiffy;
    if (g_frame.fastForward) jiffies += kFastForwardJiffies;

    const int32_t minJiffies = GetGlobalVar(kVarMinFrameJiffies);
    if (minJiffies < 0 || minJiffies > kMaxMinFrameJiffies)
        DRISKERROR("Illegal min-jiffies (%d)\n", minJiffies);

    AddToVariable(kVarTimer1, jiffies);
    AddToVariable(kVarTimer2, jiffies);
    AddToVariable(kVarTimer3, jiffies);
    ResetFrameTicks(0);

    int sleepJiffies = 1;
    if (jiffies > static_cast<uint32_t>(kMaxSleepJiffiesPerFrame)) {
        sleepJiffies = kMaxSleepJiffiesPerFrame;
    } else if (jiffies > 1) {
        sleepJiffies = static_cast<int>(jiffies);
    }
    CountDownSleepingScripts(sleepJiffies);
    CountDownTalkDelay(sleepJiffies);
    return StepResult::kContinue;
}

// The save or load that a script or the quick-save keys asked for is carried
// out here, and its outcome left in variable 8 for the scripts. A load
// replaces the whole state, variable 8 too, so the outcome is set after it.
StepResult CarryOutSaveLoadRequest(int) {
    const SaveLoadRequest request = PendingSaveLoad();
    ClearSaveLoadRequest();
    if (request.kind == kSaveRequest) {
        const bool saved = SaveGameFile(request.slot, request.name);
        SetGlobalVar(kVarSaveLoadResult, saved ? kGameSaved : kGameNotSaved);
    } else if (request.kind == kLoadRequest) {
        const bool loaded = LoadGameFile(request.slot, request.name);
        SetGlobalVar(kVarSaveLoadResult, loaded ? kGameLoaded : kGameNotLoaded);
    }
    return StepResult::kContinue;
}

// After a save or a load everything is drawn again, with no text kept.
StepResult RedrawAfterSaveLoad(int) {
    if (!TakeSaveLoadDone()) return StepResult::kContinue;
    ClearTextMask();
    SetFullRedraw();
    MarkAllActorsForRedraw();
    return StepResult::kContinue;
}

// Sounds ended since the last frame reach their callback script before the
// scripts run.
StepResult ServiceSounds(int) {
    UpdateSounds();
    return StepResult::kContinue;
}

StepResult StartDeferredScripts(int) {
    FlushDeferredScriptStarts();
    return StepResult::kContinue;
}

StepResult RunAllScripts(int) {
    RunScripts();
    return StepResult::kContinue;
}

StepResult RunInputAndSentenceScripts(int) {
    RunInputScript();
    RunSentenceScript();
    return StepResult::kContinue;
}

// A requested restart ends the frame here; the main loop restarts the game.
StepResult EndOnRestartRequest(int) {
    return RestartRequested() ? StepResult::kEndFrame : StepResult::kContinue;
}

// The room background when the camera moved or a redraw flag is set; the
// full-redraw flag is done with once the queued objects are drawn. Image
// draws queued while the room was redrawn in full are drawn last, and those
// among them that were prints go to the printer here.
StepResult RedrawRoomBackground(int) {
    if (RoomBackgroundNeedsRedraw()) {
        DrawRoomBackground();
        PrintDrawnPictures();
    }
    return StepResult::kContinue;
}

// Actors of the room take their walk steps and turns, before the camera
// follows them.
StepResult WalkRoomActors(int) {
    WalkActors();
    return StepResult::kContinue;
}

StepResult MoveRoomCamera(int) {
    MoveCamera();
    return StepResult::kContinue;
}

// Rows take their objects' states before anything is drawn.
StepResult CopyStates(int) {
    CopyObjectStates();
    return StepResult::kContinue;
}

// The talk text takes its next piece or ends.
StepResult LayOutTalkText(int) {
    ProcessTalk();
    return StepResult::kContinue;
}

// The objects that scripts queued this frame, over the background; they draw
// whole while the full-redraw flag is still set, and then it is done with.
StepResult DrawQueued(int) {
    DrawQueuedObjects();
    ClearFullRedraw();
    return StepResult::kContinue;
}

// The actors to draw again, and the background restored under them and
// under the aux frames drawn last frame.
StepResult PrepareActorRedraw(int) {
    MarkActorsForRedraw();
    return StepResult::kContinue;
}

StepResult RestoreUnderActors(int) {
    RedrawActorStrips();
    return StepResult::kContinue;
}

StepResult EraseAuxRects(int) {
    EraseQueuedAuxRects();
    return StepResult::kContinue;
}

// A pass of the sprites, with its arguments; only in builds with sprites.
template <auto Pass, int... Args>
StepResult SpritePass(int) {
    if (Build().hasSprites) Pass(Args...);
    return StepResult::kContinue;
}

StepResult DrawRoomActors(int) {
    DrawActors();
    return StepResult::kContinue;
}

StepResult EndFullRedraw(int) {
    ClearFullRedraw();
    return StepResult::kContinue;
}

StepResult DrawAuxFrames(int) {
    ZVFlushAuxQueue();
    return StepResult::kContinue;
}

// What was drawn before the list is emptied is copied by this frame's copy,
// from the strips, not from rectangles listed earlier.
StepResult EmptyDirtyRects(int) {
    // The dirty-rectangle list is the display's.
    ClearDirtyRects();
    return StepResult::kContinue;
}

// A painted frame shows what changed in the screens.
StepResult CopyToWindow(int paint) {
    // The copy to the window is the display's.
    if (paint) CopyBuffersToVideo();
    return StepResult::kContinue;
}

// Without a room nothing clears the full-redraw flag, so every image draw
// of a script is queued: the queue is drawn and emptied each frame, as after
// a room's background, else it would fill up and end the game.
StepResult DrawQueuedImagesWithoutRoom(int) {
    DrawQueuedWizImages();
    PrintDrawnPictures();
    return StepResult::kContinue;
}

// Without a room the screens' changes (printed text, a fade) still reach the
// window.
StepResult CopyToWindowWithoutRoom(int) {
    // The copy to the window is the display's.
    ClearDirtyRects();
    CopyBuffersToVideo();
    return StepResult::kContinue;
}

// A painted frame hands a changed palette to the display, once.
StepResult HandOverPalette(int paint) {
    if (paint) UpdatePalette();
    return StepResult::kContinue;
}

// The first frame of a new room: the next room change fades, and what the
// player pressed during the change is dropped.
StepResult FinishRoomChange(int) {
    if (!IsRoomJustShown()) return StepResult::kContinue;
    SetFadeNeeded(0);
    ClearRoomJustShown();
    // The pending input is the main window's.
    FlushInput();
    return StepResult::kContinue;
}

// The sounds that this frame's scripts asked for start together, once the
// frame is drawn.
StepResult StartQueuedSounds(int) {
    ProcessSoundQue();
    return StepResult::kContinue;
}

// The script-created windows show their images again, in the palette of the
// frame.
StepResult RepaintScriptWindows(int) {
    // The script windows are the platform side's.
    ScriptWindowsUpdate();
    return StepResult::kContinue;
}

// The camera position at the frame's end, to tell next frame whether it moved.
StepResult RememberCamera(int) {
    RememberCameraPosition();
    return StepResult::kContinue;
}

// The per-frame script of variable 127.
StepResult StartFrameScript(int) {
    const int32_t script = GetGlobalVar(kVarFrameScript);
    if (script != 0) StartScriptWithArgs(script, 0, 0, 0, 0);
    return StepResult::kContinue;
}

// Without a room there is no cursor.
StepResult HideCursor(int) {
    // The cursor is the main window's.
    SetCursorVisible(0);
    return StepResult::kContinue;
}

// The cursor shows while the cursor command's count is above 0.
StepResult ShowCursorByCount(int) {
    // The cursor and its count are the main window's.
    SetCursorVisible(CursorShowCount() > 0 ? 1 : 0);
    return StepResult::kContinue;
}

// Every frame, up to the restart check.
constexpr FrameStep kFrameStartSteps[] = {
    {"GetArrowKeyState", ReadArrowKeys},
    {"UpdateVideo", ServiceVideo},
    {"UserCodeStartOfFrame", PluginStartOfFrame},
    {"CountJiffies", CountJiffies},
    {"ProcessHotKeys", ReadInputDevices},
    {"SetInputVariables", SetInputVariables},
    {"AnswerSaveLoadRequest", CarryOutSaveLoadRequest},
    {"RedrawAfterSaveLoad", RedrawAfterSaveLoad},
    {"UpdateSounds", ServiceSounds},
    {"FlushDeferredScriptStarts", StartDeferredScripts},
    {"RunScripts", RunAllScripts},
    {"RunInputAndSentenceScripts", RunInputAndSentenceScripts},
    {"EndOnRestartRequest", EndOnRestartRequest},
};

// A frame with no room loaded: the cursor is hidden, text and queued image
// draws and the screens go to the window, the queued sounds start, and the
// frame ends.
constexpr FrameStep kNoRoomSteps[] = {
    {"HideCursor", HideCursor},
    {"ProcessTalk", LayOutTalkText},
    {"DrawQueuedWizImages", DrawQueuedImagesWithoutRoom},
    {"CopyBuffersToVideo", CopyToWindowWithoutRoom},
    {"ProcessSoundQue", StartQueuedSounds},
    {"RememberCameraPosition", RememberCamera},
};

// A frame with a room: the world moves and is drawn.
constexpr FrameStep kRoomSteps[] = {
    {"WalkActors", WalkRoomActors},
    {"MoveCamera", MoveRoomCamera},
    {"CopyObjectStates", CopyStates},
    {"ProcessTalk", LayOutTalkText},
    {"DrawRoomBackground", RedrawRoomBackground},
    {"DrawQueuedObjects", DrawQueued},
    {"InvalidateChangedSprites", SpritePass<InvalidateChangedSprites>},
    {"BuildActiveSpriteList", SpritePass<BuildActiveSpriteList>},
    {"MarkActorsForRedraw", PrepareActorRedraw},
    {"RedrawActorStrips", RestoreUnderActors},
    {"EraseQueuedAuxRects", EraseAuxRects},
    // Still sprites over strips redrawn since they were drawn, then the
    // sprites behind the actors.
    {"MarkSpritesOverRedrawnStrips", SpritePass<MarkSpritesOverRedrawnStrips, 0>},
    {"DrawSprites", SpritePass<DrawSprites, 1>},
    {"DrawActors", DrawRoomActors},
    {"ClearFullRedraw", EndFullRedraw},
    {"ZVFlushAuxQueue", DrawAuxFrames},
    // The same after the actors, for the sprites in front of them.
    {"MarkSpritesOverRedrawnStrips", SpritePass<MarkSpritesOverRedrawnStrips, 1>},
    {"DrawSprites", SpritePass<DrawSprites, 0>},
    {"ClearDirtyRects", EmptyDirtyRects},
    {"UpdatePalette", HandOverPalette},
    {"FinishRoomChange", FinishRoomChange},
    {"StartFrameScript", StartFrameScript},
    {"CopyBuffersToVideo", CopyToWindow},
    {"ScriptWindowsUpdate", RepaintScriptWindows},
    {"ProcessSoundQue", StartQueuedSounds},
    {"RememberCameraPosition", RememberCamera},
    {"SetCursorVisible", ShowCursorByCount},
    // Sprites move and animate once the frame is shown, for the next one.
    {"AnimateSprites", SpritePass<AnimateSprites>},
    // The plug-in's hook ends a frame that runs to its end.
    {"UserCodeEndOfFrame", PluginEndOfFrame},
};

template <size_t N>
bool RunSteps(const FrameStep (&steps)[N], int paint) {
    for (const FrameStep& step : steps) {
        if (g_frame.observer) g_frame.observer(step.name);
        if (step.run(paint) == StepResult::kEndFrame) return false;
    }
    return true;
}

}  // namespace

void EngineTick() {
    EngineFrame(1);
}

void EngineFrame(int paint) {
    if (!RunSteps(kFrameStartSteps, paint)) return;
    if (CurrentRoom() == 0) {
        RunSteps(kNoRoomSteps, paint);
        return;
    }
    RunSteps(kRoomSteps, paint);
}

void SetFastForward(bool on) {
    g_frame.fastForward = on;
}
bool IsFastForward() {
    return g_frame.fastForward;
}

void ResetFrameState() {
    g_frame = FrameState{};
}

void SetFrameStepObserver(FrameStepObserver observer) {
    g_frame.observer = observer;
}
