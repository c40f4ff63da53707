// The input state over a small game, headless: events go through the window
// procedure as the window system delivers them, and the frame's input step
// turns them into the key, the input code and the hot keys' effects.
#include "devices/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/time_base.h"
#include "devices/main_window.h"
#include "engine/engine.h"
#include "gfx/virtual_screens.h"
#include "platform/joystick.h"
#include "platform/win_path.h"
#include "platform/window.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "shell/window_events.h"
#include "store/room.h"
#include "store/save_request.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "world/actors.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"

namespace {

// Used as the game's base name for the files the builder writes, and as the settings section that
// SetUp selects, so settings put later land where the game reads them.
constexpr char kBase[] = "inputgame";
// SetUp records the object as owned by room 1; the Ctrl+O test needs it there, outside any
// inventory slot, until the debug key picks it up.
constexpr int kObject = 5;  // lies in room 1
using K = platform::WindowEventKind;

// The event goes straight into MainWndProc instead of being queued, so its effect is in place
// before the next line runs; the single-step test posts events instead when they must wait for the
// frame's own pumping.
void Send(const platform::WindowEvent& e) {
    MainWndProc(e);
}

void Type(const std::string& text) {
    // Iterating as unsigned char keeps bytes above 127 from turning into negative character codes,
    // and each byte becomes one character event with no key down or up.
    for (unsigned char c : text) {
        platform::WindowEvent e;
        e.kind = K::kChar;
        e.character = c;
        Send(e);
    }
}

// The clicks count is the window system's press count; it defaults to 1 so every press is a fresh
// single click, and the button-byte test passes 2 and 3 to model a double and a triple press.
void Button(int button, bool down, int x, int y, int clicks = 1) {
    platform::WindowEvent e;
    e.kind = down ? K::kButtonDown : K::kButtonUp;
    e.button = button;
    e.x = x;
    e.y = y;
    e.clicks = clicks;
    Send(e);
}

// Press and release land at the same point, and the click stays pending after the release until a
// frame's input step takes it.
void Click(int button, int x, int y) {
    Button(button, true, x, y);
    Button(button, false, x, y);
}

// Raw key events, not characters: they feed the held-key state that the frame copies into the
// arrow-key variable.
void Key(int key, bool down) {
    platform::WindowEvent e;
    e.kind = down ? K::kKeyDown : K::kKeyUp;
    e.key = key;
    Send(e);
}

class InputTest : public testing::Test {
protected:
    // Builds a two-room game on disk whose boot script loops on a break, so engine ticks always
    // find a running script that does nothing else; then points the settings at that game.
    void SetUp() override {
        // Clears whatever an earlier test, or a case loop that calls SetUp by hand, left behind.
        ResetAll();
        const std::string folder = testkit::MakeTempDir("input");
        testkit::ScriptAssembler boot;
        boot.Label("top").BreakHere().Jump("top");
        testkit::GameBuilder game(kBase, folder);
        testkit::ObjectSpec object;
        object.number = kObject;
        game.AddRoom(1, "start").AddObject(object);
        game.AddRoom(2, "second");
        game.SetObject(kObject, {0, kOwnerInRoom, 1, 0});
        game.AddScript(1, boot.Finish());
        game.Write();
        game.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation("/nowhere/", "program");
        SetupDataFileNames();
        // The heap size setting is 1 << 20, that is 1048576.
        PutIniInt(kKeyHeapSize, 1 << 20);
    }
    // The window is destroyed first, then every queued event is drained, so nothing posted here,
    // such as a queued character or the quit that a close posts, reaches the next test.
    void TearDown() override {
        platform::DestroyMainWindow();
        platform::WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
        ResetAll();
    }

    // The game started in a window whose client area is the game picture.
    static void StartGame() {
        ASSERT_TRUE(InitClock());
        ASSERT_TRUE(KeyBufferInit());
        ASSERT_TRUE(InitJoysticks());
        PlatformStartLoader();
        EngineStart();
        EngineReset();
        ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
        platform::WindowEvent activate;
        activate.kind = K::kActivateApp;
        activate.active = 1;
        // Sent directly, like the other events, so the game counts as active before any input
        // arrives.
        MainWndProc(activate);
        SetDefaultGeometry();
        // The second argument 0 changes the mode without writing it to the settings.
        SendWindowModeRequest(kSetWindowed, 0);
    }

    // The screenshots go to drive C's folder, which outlasts the game: it
    // is emptied too, so that no test finds the files of an earlier one.
    static void ResetAll() {
        ResetMainWindowState();
        testkit::ResetGameState();
        std::filesystem::remove_all(platform::DriveFolder('c'));
        SelectBuild(BuildId::k99r);
    }
};

// All cases run in one game, so each relies on the previous case's second ProcessHotKeys having
// left no input code behind.
TEST_F(InputTest, TypedKeysAndClicksBecomeTheFramesInputCode) {
    StartGame();
    constexpr int kOverride = 27;
    // With variable 83 set, a left and a right click in one frame give this override value as both
    // key and input code.
    SetGlobalVar(kVarOverrideKey, kOverride);
    struct Case {
        const char* what;
        std::string typed;
        std::vector<int> clicks;  // buttons clicked
        int mouseOverride;
        int key, inputCode;
    };
    const Case cases[] = {
        {"nothing", "", {}, 0, 0, 0},
        {"two keys in one frame", "ab", {}, 0, 'a', 'a'},
        {"a left click", "", {1}, 0, 0, kInputLeftClick},
        {"the middle button is the left one", "", {2}, 0, 0, kInputLeftClick},
        {"a right click", "", {3}, 0, 0, kInputRightClick},
        {"left and right: the left wins", "", {3, 1}, 0, 0, kInputLeftClick},
        {"left and right with variable 83: the override key", "", {1, 3}, 1, kOverride, kOverride},
        {"one click with variable 83", "", {3}, 1, 0, kInputRightClick},
        {"a key replaces a click", "k", {1}, 0, 'k', 'k'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every case because the cases alternate between 0 and 1.
        SetGlobalVar(kVarMouseOverride, c.mouseOverride);
        Type(c.typed);
        // Each button is clicked at its own point, so the position read back shows which click was
        // kept: for {3, 1} the left one wins and the point is (101, 201).
        for (int button : c.clicks) Click(button, 100 + button, 200 + button);
        ProcessHotKeys();
        EXPECT_EQ(CurrentKey(), c.key);
        EXPECT_EQ(InputCode(), c.inputCode);
        // Only click codes carry a position, and for them the last button clicked is the one
        // reported, so clicks is never empty here.
        if (c.inputCode == kInputLeftClick || c.inputCode == kInputRightClick) {
            const int button = c.clicks.back();
            EXPECT_EQ(InputClickX(), 100 + button);
            EXPECT_EQ(InputClickY(), 200 + button);
        }
        // Every click was taken.
        ProcessHotKeys();
        EXPECT_EQ(InputCode(), 0);
    }
}

// The press sets held and clicked at once; the frame takes the click and keeps held, and the
// left-button variable is 128 while held and 0 after release.
TEST_F(InputTest, ButtonBytesHoldThePressAndTheClickUntilTaken) {
    StartGame();
    Button(1, true, 10, 20);
    EXPECT_EQ(LeftButtonByte(), kButtonHeld | kButtonClicked);
    ProcessHotKeys();
    EXPECT_EQ(GetGlobalVar(kVarLeftButton), 128);
    EXPECT_EQ(GetGlobalVar(kVarRightButton), 0);
    EXPECT_EQ(LeftButtonByte(), kButtonHeld);
    Button(1, false, 10, 20);
    ProcessHotKeys();
    EXPECT_EQ(GetGlobalVar(kVarLeftButton), 0);

    // The second press of a double click is no click; a third press is one.
    Click(3, 1, 1);
    ProcessHotKeys();
    // The earlier click and frame leave the right byte at 0, so the 0 read here comes from this
    // press itself: a press counted as the second of a double click sets neither bit.
    Button(3, true, 1, 1, 2);
    EXPECT_EQ(RightButtonByte(), 0);
    Button(3, false, 1, 1);
    // Released in between and pressed with a count of 3, the button counts as clicked and held
    // again.
    Button(3, true, 1, 1, 3);
    EXPECT_EQ(RightButtonByte(), kButtonHeld | kButtonClicked);

    // FlushInput drops the held bits, not the pending clicks.
    Button(1, true, 5, 5);
    // Before the flush the left byte holds held and clicked from the press above, and the right
    // byte holds the same from the triple press.
    FlushInput();
    EXPECT_EQ(LeftButtonByte(), kButtonClicked);
    EXPECT_EQ(RightButtonByte(), kButtonClicked);
}

// A back-quote survives the flush only when it is the first key waiting: "`a" keeps it, "a`" and
// "x" leave the buffer empty.
TEST_F(InputTest, FlushInputKeepsOnlyAPendingSingleStepKey) {
    StartGame();
    struct Case {
        std::string typed;
        bool kept;
    };
    for (const Case& c : {Case{"`a", true}, Case{"a`", false}, Case{"x", false}}) {
        Type(c.typed);
        FlushInput();
        // Popping an empty buffer gives 0, which is what the "x" case expects.
        EXPECT_EQ(KeyBufferPop(), c.kept ? kSingleStepKey : 0) << c.typed;
        EXPECT_FALSE(KeyBufferHasKeys());
    }
    Type("k");
    ProcessHotKeys();
    // Once the frame has taken 'k', the flush also clears the frame's input code.
    FlushInput();
    EXPECT_EQ(InputCode(), 0);
}

// Two quick-save keys on consecutive frames make a request, and the second key decides its kind:
// "!1" asks for a load. In "111" the first two keys make the pair and the third starts another,
// which changes nothing.
TEST_F(InputTest, QuickSaveKeysInPairsLeaveASaveOrLoadRequest) {
    PutIniInt("QuickSave", 1);
    StartGame();
    struct Case {
        std::string keys;  // one a frame
        int kind;
    };
    const Case cases[] = {
        {"11", kLoadRequest},
        {"!!", kSaveRequest},
        {"1x1", 0},
        {"!1", kLoadRequest},
        {"111", kLoadRequest},  // the third key starts a new pair
        {"x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case starts from no request, and the "z" at its end closes any half pair so it
        // cannot combine with the next case's first key.
        ClearSaveLoadRequest();
        for (char key : c.keys) {
            Type(std::string(1, key));
            ProcessHotKeys();
            // The keys still reach the game.
            EXPECT_EQ(InputCode(), key);
        }
        EXPECT_EQ(PendingSaveLoad().kind, c.kind);
        if (c.kind != 0) {
            // The request always names the same file on drive C, whichever key made it.
            EXPECT_STREQ(PendingSaveLoad().name, "c:\\qsave.sg1");
        }
        // Whatever pair was begun ends with a key that is not one.
        Type("z");
        ProcessHotKeys();
    }
}

// The keys are the same as in the pairs above, but with the setting off neither a save nor a load
// is requested.
TEST_F(InputTest, QuickSaveKeysDoNothingWithoutTheSetting) {
    StartGame();
    for (char key : std::string("!!11")) {
        Type(std::string(1, key));
        ProcessHotKeys();
    }
    EXPECT_EQ(PendingSaveLoad().kind, 0);
}

// The pause and stop-message keys are used up by their effect, while the override key goes on to
// the game as its input code.
TEST_F(InputTest, PauseAndStopTalkingKeysEndTheKeysWayOverrideKeyGoesOn) {
    StartGame();
    SetGlobalVar(kVarPauseKey, 'p');
    SetGlobalVar(kVarOverrideKey, 'o');
    SetGlobalVar(kVarStopMessageKey, '.');

    // The pause key: the pause dialog, then the buttons are cleared, held or
    // clicked.
    Button(1, true, 1, 1);
    ProcessHotKeys();
    Button(3, true, 1, 1);
    Type("p");
    // Cleared so the count below sees only the dialog the pause key opens.
    testkit::ClearDialogs();
    ProcessHotKeys();
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 4040);
    // The left button was held from the earlier frame and the right one was just pressed, yet
    // after the pause dialog both bytes are empty.
    EXPECT_EQ(LeftButtonByte(), 0);
    EXPECT_EQ(RightButtonByte(), 0);
    EXPECT_EQ(InputCode(), kInputRightClick);  // the click of the frame was taken before

    // The stop-message key is used up, so the game sees no input code.
    Type(".");
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), 0);
    Type("o");
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), 'o');
}

TEST_F(InputTest, SingleStepWaitsForTheNextKeyAndKeepsStepping) {
    PutIniInt("QuickStep", 1);
    StartGame();
    // Posted events wait in the window queue until the input step pumps it, which is how a key can
    // arrive while the step is halted.
    auto post = [](int character) {
        platform::WindowEvent e;
        e.kind = K::kChar;
        e.character = character;
        platform::PostWindowEvent(e);
    };
    // The back-quote key halts the game until a key comes; another back-quote
    // is kept for the next frame, which halts again.
    Type("`");
    // The typed back-quote starts the halt, and this queued one is what the halt then receives.
    post('`');
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), kSingleStepKey);
    EXPECT_TRUE(KeyBufferHasKeys());
    // Any other key ends the stepping and is used up.
    post('x');
    // This frame takes the kept back-quote and halts again; the queued 'x' ends the halt and is
    // not left in the buffer.
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), kSingleStepKey);
    EXPECT_FALSE(KeyBufferHasKeys());
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), 0);
}

// The frame copies the screen mouse position unchanged, while the room Y is measured from screen
// 0's first row and is -1 outside it: y 80 gives 0, y 399 gives 319, y 50 and y 400 give -1.
TEST_F(InputTest, FrameCopiesMouseRoomMouseAndHeldKeysToVariables) {
    StartGame();
    EXPECT_EQ(GetMouseX(), kResetMouseX);
    EXPECT_EQ(GetMouseY(), kResetMouseY);

    // Screen 0 from row 80 to row 399.
    SetupVirtualScreens(0, 80, 640, 400);
    struct Case {
        int x, y;
        int roomY;
    };
    for (const Case& c : {Case{30, 50, -1}, Case{31, 80, 0}, Case{600, 399, 319}, Case{5, 400, -1}}) {
        platform::WindowEvent move;
        move.kind = K::kMouseMove;
        move.x = c.x;
        move.y = c.y;
        Send(move);
        // The variables are only updated by a frame, so one tick follows each move.
        EngineTick();
        EXPECT_EQ(GetGlobalVar(kVarMouseX), c.x);
        EXPECT_EQ(GetGlobalVar(kVarMouseY), c.y);
        EXPECT_EQ(GetGlobalVar(kVarRoomMouseX), c.x);
        EXPECT_EQ(GetGlobalVar(kVarRoomMouseY), c.roomY) << c.y;
    }

    Key(platform::kKeyArrowLeft, true);
    Key(platform::kKeyShift, true);
    Key(platform::kKeyArrowDown, true);
    Key(0, true);  // a key that is not looked at
    EngineTick();
    // Left adds 1 and shift and down add 8 + 16; after left is released, control, right and up add
    // the 2, 4 and 32 expected next.
    EXPECT_EQ(GetGlobalVar(kVarArrowKeys), 1 + 8 + 16);
    Key(platform::kKeyArrowLeft, false);
    Key(platform::kKeyControl, true);
    Key(platform::kKeyArrowRight, true);
    Key(platform::kKeyArrowUp, true);
    EngineTick();
    EXPECT_EQ(GetGlobalVar(kVarArrowKeys), 2 + 4 + 8 + 16 + 32);
    // The keys released while the focus is elsewhere send nothing here.
    platform::WindowEvent kill;
    kill.kind = K::kKillFocus;
    Send(kill);
    // Losing the focus forgets every held key, since their releases will not come to this window.
    EXPECT_EQ(GetArrowKeyState(), 0);
}

// Without the debug switch Ctrl+F is an ordinary key that reaches the game as code 6; with it, the
// key toggles fast forward on, then off, and is used up.
TEST_F(InputTest, DebugKeysActOnlyWithTheDebugSwitch) {
    StartGame();
    Type(std::string(1, '\x06'));  // Ctrl+F
    ProcessHotKeys();
    EXPECT_FALSE(IsFastForward());
    EXPECT_EQ(InputCode(), 6);

    SetGlobalVar(kVarDebugSwitch, 1);
    for (bool on : {true, false}) {
        Type(std::string(1, '\x06'));
        ProcessHotKeys();
        EXPECT_EQ(IsFastForward(), on);
        EXPECT_EQ(InputCode(), 0);
    }
    Type(std::string(1, '\x0e'));  // Ctrl+N: used, does nothing
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), 0);
    // A control character outside the debug set still reaches the game even with the switch on.
    Type(std::string(1, '\x01'));  // Ctrl+A is no debug key
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), 1);
}

// A running script slot whose cutscene count is nonzero counts as a pending cutscene, and the goto
// key then shows only the refusal and is used up.
TEST_F(InputTest, GotoRoomRefusedWhileACutsceneIsPending) {
    StartGame();
    SetGlobalVar(kVarDebugSwitch, 1);
    const int slot = FindFreeScriptSlot();
    MutableScriptSlot(slot).state = kSlotRunning;
    MutableScriptSlot(slot).cutsceneCount = 1;
    testkit::ClearDialogs();
    Type(std::string(1, '\x07'));  // Ctrl+G
    ProcessHotKeys();
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_NE(testkit::Dialogs()[0].text.find("Can't Goto rooms when cut-scene/override pending"),
              std::string::npos);
    EXPECT_EQ(InputCode(), 0);
}

// The debug prompts, answered as a person would: an entry, then OK.
using testkit::DialogStep;
// Each Answer or Cancel queues the reply for one dialog, and queued replies are used in the order
// the dialogs open.
void Answer(const std::string& entry) {
    testkit::ScriptNextDialog({{DialogStep::kType, 1000, entry}, {DialogStep::kPress, 1}});
}
void Cancel() {
    testkit::ScriptNextDialog({{DialogStep::kPress, 2}});
}
// Also checks that the key was used up and never reached the game.
void DebugKey(char key) {
    Type(std::string(1, key));
    ProcessHotKeys();
    EXPECT_EQ(InputCode(), 0);  // used by the debug key
}

// Ctrl+E asks for a variable number, then its value, so two answers are queued before the key.
TEST_F(InputTest, DebugKeyChangesAVariableUnlessCancelled) {
    StartGame();
    SetGlobalVar(kVarDebugSwitch, 1);
    SetGlobalVar(130, 9);
    Answer("130");
    Answer("77");
    testkit::ClearDialogs();
    DebugKey('\x05');  // Ctrl+E
    ASSERT_EQ(testkit::Dialogs().size(), 2u);
    EXPECT_EQ(testkit::Dialogs()[0].title, "Debugging Input Number");
    EXPECT_EQ(testkit::Dialogs()[1].title, "Debugging Input Number");
    EXPECT_EQ(GetGlobalVar(130), 77);

    // Cancelled at the first or the second question: nothing changes.
    Cancel();
    DebugKey('\x05');
    Answer("130");
    Cancel();
    DebugKey('\x05');
    EXPECT_EQ(GetGlobalVar(130), 77);
}

// Cases run in order, so a refused answer leaves the room the previous case reached: after "sec"
// the game is in room 2, and "9", "0", "nowhere" and the oversized number each leave it there with
// an extra "Illegal room" dialog.
TEST_F(InputTest, DebugKeyGoesToARoomByNumberOrName) {
    StartGame();
    SetGlobalVar(kVarDebugSwitch, 1);
    // The followed actor moves with the room change, as the check on actor 3's room shows.
    SetGlobalVar(kVarFollowedActor, 3);
    EnterRoom(1, 0, 0);
    struct Case {
        const char* answer;
        int room;
        bool illegal;
    };
    const Case cases[] = {
        {"2", 2, false}, {"start", 1, false},  {"sec", 2, false}, {"9", 2, true},
        {"0", 2, true},  {"nowhere", 2, true}, {"", 2, false},    {"99999999999999999999", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Answer(c.answer);
        testkit::ClearDialogs();
        DebugKey('\x07');  // Ctrl+G
        EXPECT_EQ(CurrentRoom(), c.room);
        EXPECT_EQ(GetActorRecord(3).room, static_cast<uint32_t>(c.room));
        ASSERT_EQ(testkit::Dialogs().size(), c.illegal ? 2u : 1u);
        if (c.illegal) {
            EXPECT_EQ(testkit::Dialogs()[1].text, "Illegal room");
        }
    }
}

TEST_F(InputTest, DebugKeyPicksUpAnObjectForTheFollowedActor) {
    StartGame();
    SetGlobalVar(kVarDebugSwitch, 1);
    SetGlobalVar(kVarFollowedActor, 3);
    // Entering room 1 puts the object in the current room.
    EnterRoom(1, 0, 0);
    Cancel();
    DebugKey('\x0f');  // Ctrl+O
    // A cancelled prompt leaves the object outside every inventory slot.
    EXPECT_EQ(FindInventorySlot(kObject), -1);
    Answer(std::to_string(kObject));
    DebugKey('\x0f');
    EXPECT_GE(FindInventorySlot(kObject), 1);
    EXPECT_EQ(getOwner(kObject), 3);
}

// ---- Screenshots ----

std::string DriveFile(const std::string& name) {
    // The host folder that stands for drive C is where names such as "c:\\qsave.sg1" and the
    // screenshots land.
    return platform::DriveFolder('c') + "/" + name;
}

// The names of the files on drive C, sorted.
std::vector<std::string> DriveFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::DriveFolder('c')))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparison does not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// Each press of '=' writes the next number, starting at 0001 because ResetAll emptied the folder.
TEST_F(InputTest, ScreenShotKeyWritesNumberedFilesOnTheMappedDrive) {
    PutIniInt("QuickScreenShot", 1);
    StartGame();
    for (const char* name : {"SCRN0001.PCX", "SCRN0002.PCX"}) {
        Type("=");
        ProcessHotKeys();
        EXPECT_TRUE(std::filesystem::exists(DriveFile(name))) << name;
        // The key goes on to the game.
        EXPECT_EQ(InputCode(), '=');
    }
}

// The backslash key asks for a name in a "ScreenShot" dialog, and a C: path in the answer is
// written to the drive C folder.
TEST_F(InputTest, ScreenShotAsKeyAsksForTheName) {
    PutIniInt("QuickScreenShot", 1);
    StartGame();
    Answer("C:\\MINE.PCX");
    testkit::ClearDialogs();
    Type("\\");
    ProcessHotKeys();
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].title, "ScreenShot");
    EXPECT_TRUE(std::filesystem::exists(DriveFile("MINE.PCX")));
    // Cancelled: nothing is written.
    Cancel();
    Type("\\");
    ProcessHotKeys();
    EXPECT_EQ(DriveFiles(), std::vector<std::string>{"MINE.PCX"});
}

// Only a format with exactly one integer conversion is used: "%-+5.2i" of 1 gives "+01" padded to
// five, and "%%" is a literal percent. A string conversion, "%n", two conversions, none, "*", a
// length modifier or a trailing "%" all give the SCRN0001 name instead.
TEST_F(InputTest, ScreenShotFormatMustHoldOneIntegerConversion) {
    struct Case {
        const char* format;
        const char* first;  // the first file's name on drive C
    };
    const Case cases[] = {
        {"C:\\A%03d.PCX", "A001.PCX"},      {"C:\\%%B%x.PCX", "%B1.PCX"},
        {"C:\\C%-+5.2i.PCX", "C+01  .PCX"}, {"C:\\D%s.PCX", "SCRN0001.PCX"},
        {"C:\\E%d%n.PCX", "SCRN0001.PCX"},  {"C:\\F%d%d.PCX", "SCRN0001.PCX"},
        {"C:\\G.PCX", "SCRN0001.PCX"},      {"C:\\H%*d.PCX", "SCRN0001.PCX"},
        {"C:\\I%ld.PCX", "SCRN0001.PCX"},   {"C:\\J%", "SCRN0001.PCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Every format gets a fresh game and an empty drive folder, so each first file is numbered
        // 1.
        ResetAll();
        SetUp();
        std::filesystem::remove_all(platform::DriveFolder('c'));
        PutIniInt("QuickScreenShot", 1);
        PutIniString("QuickScreenShotFmt", c.format);
        StartGame();
        Type("=");
        ProcessHotKeys();
        EXPECT_TRUE(std::filesystem::exists(DriveFile(c.first)));
        // Destroyed so the next case's StartGame can create the window again.
        platform::DestroyMainWindow();
    }
}

TEST_F(InputTest, OlderBuildsTakeNoScreenShots) {
    PutIniInt("QuickScreenShot", 1);
    // Selected after SetUp, which sets the default build k99r.
    SelectBuild(BuildId::k80);
    StartGame();
    std::filesystem::remove_all(platform::DriveFolder('c'));
    Type("=");
    ProcessHotKeys();
    EXPECT_FALSE(std::filesystem::exists(DriveFile("SCRN0001.PCX")));
}

// ---- Joysticks, through SDL's virtual joysticks ----

class JoystickTest : public InputTest {
protected:
    // The joystick system is opened before any test attaches virtual devices, which happens before
    // StartGame.
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_TRUE(platform::OpenJoystickSystem());
    }
    // Closing the joystick system (with the input reset) detaches the
    // virtual joysticks.
    void TearDown() override {
        // The opened devices are closed before the base TearDown resets the input.
        for (SDL_Joystick* j : opened_) SDL_JoystickClose(j);
        opened_.clear();
        InputTest::TearDown();
    }
    // A virtual joystick with two axes and four buttons, centred.
    SDL_Joystick* Attach() {
        // Two axes, four buttons and no hats; the result is the new device index, negative on
        // failure.
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
        EXPECT_GE(device, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(device);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        opened_.push_back(j);
        return j;
    }
    // x and y in 0..65535.
    static void Set(SDL_Joystick* j, int x, int y, std::vector<int> pressed = {}) {
        // Maps 0..65535 onto the signed axis range: 0 gives -32768, 32768 gives 0 and 65535 gives
        // 32767.
        SDL_JoystickSetVirtualAxis(j, 0, static_cast<Sint16>(x - 32768));
        SDL_JoystickSetVirtualAxis(j, 1, static_cast<Sint16>(y - 32768));
        // All four buttons are released first, so each call sets the whole state and no press from
        // an earlier case lingers.
        for (int b = 0; b < 4; ++b) SDL_JoystickSetVirtualButton(j, b, 0);
        for (int b : pressed) SDL_JoystickSetVirtualButton(j, b, 1);
    }
    std::vector<SDL_Joystick*> opened_;
};

// The first joystick fills the low four bits and the second the high four, in directions and in
// buttons alike: the second one's left is 16, and its buttons 1 and 2 give 32 + 64.
TEST_F(JoystickTest, TwoJoysticksTakeTheLowAndTheHighFourBits) {
    SDL_Joystick* first = Attach();
    SDL_Joystick* second = Attach();
    StartGame();
    EXPECT_EQ(GetJoystickMask(), 3);
    EXPECT_EQ(GetGlobalVar(kVarJoystickMask), 3);

    struct Case {
        const char* what;
        int x1, y1;
        std::vector<int> buttons1;
        int x2, y2;
        std::vector<int> buttons2;
        int directions, buttons;
    };
    const Case cases[] = {
        {"centred", 32768, 32768, {}, 32768, 32768, {}, 0, 0},
        {"second left, button 1", 32768, 32768, {}, 0, 32768, {0}, 16, 16},
        {"first right and up, second down", 65535, 0, {3}, 32768, 65535, {1, 2}, 2 + 4 + 128, 8 + 32 + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(first, c.x1, c.y1, c.buttons1);
        Set(second, c.x2, c.y2, c.buttons2);
        PollJoysticks();
        EXPECT_EQ(GetGlobalVar(kVarJoystickDirections), c.directions);
        EXPECT_EQ(GetGlobalVar(kVarJoystickButtons), c.buttons);
    }
    // Variable 128 turns the polling off.
    SetGlobalVar(kVarJoystickPoll, 1);
    PollJoysticks();
    EXPECT_EQ(GetGlobalVar(kVarJoystickDirections), 0);
    EXPECT_EQ(GetGlobalVar(kVarJoystickButtons), 0);
}

// Only the x axis moves; y stays at the centre, so only left (1) or right (2) can show.
TEST_F(JoystickTest, ThresholdsLieAtAQuarterAndThreeQuartersOfTheRange) {
    SDL_Joystick* j = Attach();
    StartGame();
    struct Case {
        int x;
        int directions;
    };
    // Centre 32767: left at 16383 and below, right at 49150 and above.
    for (const Case& c : {Case{0, 1}, Case{16383, 1}, Case{16384, 0}, Case{49149, 0}, Case{49150, 2}}) {
        Set(j, c.x, 32768);
        PollJoysticks();
        EXPECT_EQ(GetGlobalVar(kVarJoystickDirections), c.directions) << c.x;
    }
}

// Each case gets a fresh joystick system and two freshly attached devices, and the setting and
// build are chosen before StartGame reads them.
TEST_F(JoystickTest, SettingsAndOlderBuildsLeaveJoysticksOut) {
    struct Case {
        const char* what;
        const char* key;
        BuildId build;
        int mask;
    };
    const Case cases[] = {
        {"DisableJoystick1 skips the first device", "DisableJoystick1", BuildId::k99r, 1},
        {"NoJoysticks", "NoJoysticks", BuildId::k99r, 0},
        {"NoJoystick, the default of NoJoysticks", "NoJoystick", BuildId::k99r, 0},
        {"brelt80 has no joysticks", nullptr, BuildId::k80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand so the previous case's devices are closed before new ones are attached.
        TearDown();
        SetUp();
        SDL_Joystick* first = Attach();
        SDL_Joystick* second = Attach();
        if (c.key) PutIniInt(c.key, 1);
        SelectBuild(c.build);
        StartGame();
        EXPECT_EQ(GetJoystickMask(), c.mask);
        // The first device is never read; a second one that is read is
        // joystick 0.
        Set(first, 0, 32768);
        PollJoysticks();
        EXPECT_EQ(GetGlobalVar(kVarJoystickDirections), 0);
        Set(second, 0, 32768);
        PollJoysticks();
        // Moving the second device left shows as 1 only when it was read as joystick 0, which here
        // happens only with a mask of 1.
        EXPECT_EQ(GetGlobalVar(kVarJoystickDirections), c.mask);
    }
}

}  // namespace
