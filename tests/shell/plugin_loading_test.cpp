// The user-code plug-in host over the test plug-in (testkit/plugins): the
// loader's outcomes for each kind of library, the wrappers' defaults and the
// plug-in's answers, the services it is handed, and the engine's calls into
// it.
#include "shell/plugin_loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/program_end.h"
#include "devices/display_mode.h"
#include "devices/main_window.h"
#include "engine/engine.h"
#include "engine/save_file.h"
#include "platform/dynamic_library.h"
#include "platform/program_identity.h"
#include "platform/window.h"
#include "script/array_package.h"
#include "script/arrays.h"
#include "script/plugin_host.h"
#include "script/restart_request.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/message_loop.h"
#include "shell/window_events.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/plugins/probe_block.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr char kBase[] = "plugingame";
// Scripts of the test game that the plug-in calls.
constexpr int kPushes42 = 2;
constexpr int kPushesNothing = 5;
constexpr int kCopiesLocals = 6;  // locals 0..23 into globals kLocalCopies...
constexpr int kNestsItself = 7;   // has the plug-in start it again
constexpr int kKludgeLists = 8;   // the plug-in's command with lists (2001), (2001, 0), (2001, 1003, 5, 0)
constexpr int kLocalCopies = 150;

std::string PluginFile(const std::string& variant) {
    return std::string(BRELT_PLUGIN_DIR) + "/probe_" + variant + ".so";
}

// The tests' own handle on the probe: its static record and its init call.
// Holding it keeps the library's statics across the host's loads.
class ProbeControl {
public:
    ProbeControl() : library_(platform::OpenLibrary(PluginFile("probe"))) {
        if (!library_) return;
        reset_ = reinterpret_cast<ProbeResetFn>(platform::LibrarySymbol(library_, "ProbeReset"));
        staticBlock_ = reinterpret_cast<ProbeStaticBlockFn>(platform::LibrarySymbol(library_, "ProbeStaticBlock"));
        setInitCall_ = reinterpret_cast<ProbeSetInitCallFn>(platform::LibrarySymbol(library_, "ProbeSetInitCall"));
        reset_();
    }
    ~ProbeControl() {
        if (reset_) reset_();
        platform::CloseLibrary(library_);
    }
    bool Ok() const { return reset_ && staticBlock_ && setInitCall_; }
    ProbeBlock* Static() const { return staticBlock_(); }
    void SetInitCall(int32_t row, int32_t a, int32_t b) const { setInitCall_(row, a, b); }

private:
    void* library_;
    ProbeResetFn reset_ = nullptr;
    ProbeStaticBlockFn staticBlock_ = nullptr;
    ProbeSetInitCallFn setInitCall_ = nullptr;
};

ProbeBlock* LoadedBlock() {
    return static_cast<ProbeBlock*>(AttachedPlugin().block);
}

// The static record of the probe the host has loaded.
ProbeBlock* LoadedStaticRecord() {
    auto get = reinterpret_cast<ProbeStaticBlockFn>(
        platform::LibrarySymbol(AttachedPlugin().library, "ProbeStaticBlock"));
    return get ? get() : nullptr;
}

// Boot script: loops a frame at a time. Script 3 writes 3 to variable 100.
// Script 4 asks the plug-in for a 3 x 9 array and ends.
testkit::GameBuilder TestGame(const std::string& folder) {
    testkit::GameBuilder game(kBase, folder);
    game.AddRoom(1, "start");
    ScriptAssembler boot;
    boot.Label("top").BreakHere().Jump("top");
    game.AddScript(1, boot.Finish());
    ScriptAssembler three;
    three.PushByte(3).WriteVariable(Global(100)).EndScript();
    game.AddScript(3, three.Finish());
    ScriptAssembler four;
    four.PushList({2001, kProbeService + 4, 3, 9}).Kludge().EndScript();
    game.AddScript(4, four.Finish());
    game.AddScript(kPushes42, ScriptAssembler().PushByte(42).EndScript().Finish());
    game.AddScript(kPushesNothing, ScriptAssembler().EndScript().Finish());
    ScriptAssembler copies;
    for (int i = 0; i < kNumScriptArgs; ++i)
        copies.PushVariable(testkit::Local(i)).WriteVariable(Global(kLocalCopies + i));
    game.AddScript(kCopiesLocals, copies.EndScript().Finish());
    ScriptAssembler nests;
    nests.PushList({2001, kProbeService + 14, kNestsItself, 0}).Kludge().EndScript();
    game.AddScript(kNestsItself, nests.Finish());
    ScriptAssembler lists;
    lists.PushList({2001}).Kludge().PushList({2001, 0}).Kludge().PushList({2001, 1003, 5, 0}).Kludge();
    game.AddScript(kKludgeLists, lists.EndScript().Finish());
    return game;
}

class PluginLoadingTest : public testing::Test {
protected:
    void SetUp() override {
        programPath_ = platform::ProgramPath();
        ResetAll();
        ASSERT_TRUE(probe_.Ok());
        folder_ = testkit::MakeTempDir("user_code");
        testkit::GameBuilder game = TestGame(folder_);
        game.Write();
        game.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation((folder_ + "/").c_str(), kBase);
        platform::SetProgramPath((folder_ + "/" + kBase).c_str());
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, 1 << 20);
        baseline_ = PM_liveCount();
    }
    void TearDown() override {
        UnloadUserCodeDll();
        platform::SetProgramPath(programPath_.c_str());
        ResetAll();
    }
    static void ResetAll() {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }
    // Places a variant as "<game>.u32" beside the program.
    void PlaceBeside(const std::string& variant) const {
        fs::copy_file(PluginFile(variant), folder_ + "/" + kBase + ".u32", fs::copy_options::overwrite_existing);
    }
    int LoadVariant(const std::string& variant) const {
        PlaceBeside(variant);
        return LoadUserCodeDll();
    }
    static void StartEngine() {
        EngineStart();
        EngineReset();
    }

    ProbeControl probe_;
    std::string folder_;
    std::string programPath_;
    int baseline_ = 0;
};

// Each wrapper without a plug-in, with a plug-in that lacks every entry, and
// with the probe.
TEST_F(PluginLoadingTest, WrappersAnswerTheirDefaultsOrThePluginsAnswer) {
    int32_t args[] = {2, 3};
    struct Case {
        const char* wrapper;
        std::function<intptr_t()> call;
        int entry;  // the probe's count that the call adds to
        intptr_t none, empty;
    };
    const Case cases[] = {
        {"version", [] { return intptr_t{CallUserCodeVersionID()}; }, kProbeVersion, -1, 0},
        {"init once", [] { return CallUserCodeInitOnce(), intptr_t{0}; }, kProbeInitOnce, 0, 0},
        {"before boot", [] { return CallUserCodeBeforeBootScript(), intptr_t{0}; }, kProbeBeforeBoot, 0, 0},
        {"start of frame", [] { return CallUserCodeStartOfFrame(), intptr_t{0}; }, kProbeStartOfFrame, 0, 0},
        {"end of frame", [] { return CallUserCodeEndOfFrame(), intptr_t{0}; }, kProbeEndOfFrame, 0, 0},
        {"window", [] { return intptr_t{CallIsUserCodeWindow(PROBE_WINDOW)}; }, kProbeIsWindow, 0, 0},
        {"pause", [] { return intptr_t{CallPauseUserCode(1)}; }, kProbePause, 1, 1},
        {"dispatch", [&] { return intptr_t{CallUserCodeDispatch(kProbeSum, 2, args)}; }, kProbeDispatch, 0, 0},
        {"glob address", [] { return reinterpret_cast<intptr_t>(CallUserCodeGetGlobAddr(kGlobScript, PROBE_SCRIPT)); },
         kProbeGetGlobAddr, 0, 0},
        {"burn time", [] { return CallUserCodeBurnTime(5), intptr_t{0}; }, kProbeBurnTime, 0, 0},
    };
    ASSERT_EQ(LoadVariant("probe"), 1);
    StartEngine();
    const PluginModule probe = AttachedPlugin();
    ProbeBlock* block = LoadedBlock();
    ASSERT_NE(block, nullptr);
    int marker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrapper);
        AttachPlugin({});
        EXPECT_FALSE(PluginServesGlobs());
        EXPECT_EQ(c.call(), c.none);
        AttachPlugin({.library = &marker, .block = &marker});
        EXPECT_FALSE(PluginServesGlobs());
        EXPECT_EQ(c.call(), c.empty);
        AttachPlugin(probe);
        EXPECT_TRUE(PluginServesGlobs());
        const int32_t before = block->calls[c.entry];
        const intptr_t answer = c.call();
        EXPECT_EQ(block->calls[c.entry], before + 1);
        EXPECT_EQ(PluginCallDepth(), 0);
        if (c.entry == kProbeVersion) {
            EXPECT_EQ(answer, PROBE_VERSION);
        }
        if (c.entry == kProbeIsWindow) {
            EXPECT_EQ(answer, 1);
        }
        if (c.entry == kProbePause) {
            EXPECT_EQ(answer, 0);
        }
        if (c.entry == kProbeDispatch) {
            EXPECT_EQ(answer, 2 + 2 + 3);
            EXPECT_EQ(GetGlobalVar(kVarPluginResult0), 2 + 2 + 3);
        }
        if (c.entry == kProbeGetGlobAddr) {
            EXPECT_EQ(answer, reinterpret_cast<intptr_t>(block->script));
        }
        if (c.entry == kProbeBurnTime) {
            EXPECT_EQ(block->lastBurnTime, 5);
        }
    }
    EXPECT_EQ(CallIsUserCodeWindow(PROBE_WINDOW + 1), 0);
}

// The script the probe serves is the one the assembler writes.
TEST_F(PluginLoadingTest, ProbeServesTheScriptItsBlockHolds) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    ScriptAssembler a;
    a.PushByte(PROBE_SCRIPT_VALUE).WriteVariable(Global(100)).EndScript();
    const testkit::Bytes want = testkit::MakeBlock("SCRP", a.Finish());
    const uint8_t* served = CallUserCodeGetGlobAddr(kGlobScript, PROBE_SCRIPT);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(testkit::Bytes(served, served + want.size()), want);
}

TEST_F(PluginLoadingTest, LoadingEachKindOfLibrary) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> place;
        int result;
        bool loaded;
        const char* message;  // "" for none
        bool stderrLine;
    };
    auto beside = [](const char* variant) {
        return [variant](const std::string& folder) {
            fs::copy_file(PluginFile(variant), folder + "/" + kBase + ".u32");
        };
    };
    auto writeBeside = [](const std::string& bytes) {
        return [bytes](const std::string& folder) {
            std::ofstream(folder + "/" + kBase + ".u32", std::ios::binary) << bytes;
        };
    };
    std::string truncated;
    {
        std::ifstream in(PluginFile("probe"), std::ios::binary);
        truncated.resize(600);
        in.read(truncated.data(), static_cast<std::streamsize>(truncated.size()));
    }
    const Case cases[] = {
        {"probe", beside("probe"), 1, true, "", false},
        {"refuse", beside("refuse"), 0, false, "Unable to load user dll", false},
        {"noinit", beside("noinit"), 1, true, "", false},
        {"sizeless", beside("sizeless"), 1, true, "", false},
        {"negative", beside("negative"), 0, false, "Unable to allocate -16 bytes for user dll", false},
        {"bare", beside("bare"), 1, true, "", false},
        {"no file", [](const std::string&) {}, 1, false, "", false},
        {"text file", writeBeside("not a library\n"), 1, false, "", true},
        {"truncated library", writeBeside(truncated), 1, false, "", true},
        {"U32File naming the probe elsewhere",
         [](const std::string& folder) {
             fs::create_directories(folder + "/Extra");
             fs::copy_file(PluginFile("probe"), folder + "/Extra/other.lib");
             PutIniString("U32File", "extra\\OTHER.LIB");
         },
         1, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = testkit::MakeTempDir(std::string("user_code_load"));
        platform::SetProgramPath((folder + "/" + kBase).c_str());
        std::remove(testkit::SettingsFilePath().c_str());
        c.place(folder);
        testkit::ClearDialogs();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadUserCodeDll(), c.result);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(AttachedPlugin().library != nullptr, c.loaded);
        if (*c.message) {
            ASSERT_EQ(testkit::Dialogs().size(), 1u);
            EXPECT_EQ(testkit::Dialogs()[0].text, c.message);
        } else {
            EXPECT_TRUE(testkit::Dialogs().empty());
        }
        if (c.stderrLine) {
            EXPECT_THAT(errors, HasSubstr(folder + "/" + kBase + ".u32"));
        } else {
            EXPECT_EQ(errors, "");
        }
        UnloadUserCodeDll();
        EXPECT_EQ(AttachedPlugin().library, nullptr);
        EXPECT_EQ(PM_liveCount(), baseline_);
    }
}

// The probe records each row handed over, in order, and the entries looked
// up; the older builds hand over less, and the oldest load nothing at all.
TEST_F(PluginLoadingTest, ServicesAreHandedOverInRowOrderPerBuild) {
    const char* const kNames[] = {
        "U32_get_drisk_var",       "U32_put_drisk_var",        "U32_free_array_count",
        "U32_allocate_array",      "U32_deallocate_array",     "U32_get_from_array",
        "U32_put_in_array",        "U32_malloc",               "U32_free",
        "U32_GetMainWindowHandle", "U32_xprintf",              "U32_DRISKERROR",
        "U32_DRISKWARNING",        "U32_CallDriskScript",      "U32_CallDriskFunction",
        "U32_CallDriskScriptEx",   "U32_CallDriskFunctionEx",  "U32_PrepareForDialogBox",
        "U32_RecoverFromDialogBox", "U32_YieldBackToTheSystem", "U32_DriskStringArrayFromCString",
        "U32_CStringArrayFromDriskString", "U32_PackageArray", "U32_UnpackageArray",
        "U32_PACKAGE_Destroy",     "U32_PACKAGE_GetSize",      "U32_ReadINIString",
        "U32_WriteINIString",      "U32_ReadINIInt",           "U32_WriteINIInt"};
    struct Case {
        BuildId build;
        bool loaded;
        int services;
        bool burnTime;
    };
    PlaceBeside("probe");
    int tableRows = 0;
    while (UserCodeServices[tableRows].name) ++tableRows;
    ASSERT_EQ(tableRows, 30);
    for (const Case& c : {Case{BuildId::k99r, true, 30, true}, Case{BuildId::k90r, true, 9, false},
                          Case{BuildId::k80, false, 0, false}, Case{BuildId::k80e, false, 0, false}}) {
        SCOPED_TRACE(ProfileFor(c.build).name);
        SelectBuild(c.build);
        ASSERT_EQ(LoadUserCodeDll(), 1);
        ASSERT_EQ(AttachedPlugin().library != nullptr, c.loaded);
        if (c.loaded) {
            const ProbeBlock* b = LoadedBlock();
            ASSERT_EQ(b->servicesReceived, c.services);
            for (int i = 0; i < c.services; ++i) {
                EXPECT_EQ(b->serviceRows[i], i + 1);
                EXPECT_STREQ(UserCodeServices[i].name, kNames[i]);
            }
            EXPECT_EQ(AttachedPlugin().burnTime != nullptr, c.burnTime);
            EXPECT_NE(AttachedPlugin().getGlobAddr, nullptr);
        }
        UnloadUserCodeDll();
    }
}

// A library whose size export gives 0 gets a null block in every call.
TEST_F(PluginLoadingTest, SizelessLibraryGetsANullBlockEverywhere) {
    ASSERT_EQ(LoadVariant("sizeless"), 1);
    StartEngine();
    EXPECT_EQ(AttachedPlugin().block, nullptr);
    EngineTick();
    CallPauseUserCode(1);
    int32_t args[] = {4};
    EXPECT_EQ(CallUserCodeDispatch(kProbeSum, 1, args), 5);
    // The probe counts calls with a null block in its own static record:
    // load, services, init, init once, before boot, version, frame, pause,
    // dispatch all came with one.
    ProbeBlock* rec = LoadedStaticRecord();
    ASSERT_NE(rec, nullptr);
    EXPECT_GE(rec->nullBlockCalls, 9 + 6);
    EXPECT_EQ(rec->calls[kProbeInit], 1);
    EXPECT_EQ(rec->calls[kProbeDispatch], 1);
}

// The plug-in's init runs before the index is read: the variable and array
// services meet empty tables and make their reports, never a crash.
TEST_F(PluginLoadingTest, ServicesCalledFromInitMakeTheirReports) {
    struct Case {
        int row;
        int32_t a, b;
        const char* report;
    };
    const Case cases[] = {
        {1, 100, 0, "Variable 100 out of range(r)"},
        {1, 0x4000 | 2, 0, "Local variable referenced with no script running"},
        {1, 0x8000 | 5, 0, "Room local variable 5 out of range(r)"},
        {2, 100, 1, "Variable 100 out of range(w)"},
        {2, 0x4000 | 2, 1, "Local variable referenced with no script running"},
        {2, 0x8000 | 5, 1, "Room local variable 5 out of range(w)"},
        {6, 0x12345, 0, "Variable 116 out of range(w)"},
    };
    // The probe itself, so that the init call set here is the one it makes.
    PutIniString("U32File", PluginFile("probe").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        probe_.SetInitCall(c.row, c.a, c.b);
        EXPECT_THAT(testkit::FatalText([] { LoadUserCodeDll(); }), HasSubstr(c.report));
        EXPECT_EQ(PluginCallDepth(), 0);
        UnloadUserCodeDll();
        EXPECT_EQ(PM_liveCount(), baseline_);
    }
}

TEST_F(PluginLoadingTest, ArraysOfThePluginAreLongsWithoutOwner) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    StartEngine();
    int32_t bounds[] = {3, 9};
    const int32_t first = CallUserCodeDispatch(kProbeService + 4, 2, bounds);
    EXPECT_TRUE(IsArrayHandle(first));
    EXPECT_EQ(GetGlobalVar(kVarPluginArray), first);
    int32_t lo1, hi1, lo2, hi2;
    GetArrayBounds(first, &lo1, &hi1, &lo2, &hi2);
    EXPECT_EQ(std::vector<int32_t>({lo1, hi1, lo2, hi2}), std::vector<int32_t>({0, 3, 0, 9}));
    int32_t put[] = {first, 3, 9, 0x12345678};
    CallUserCodeDispatch(kProbeService + 7, 4, put);
    int32_t get[] = {first, 3, 9};
    EXPECT_EQ(CallUserCodeDispatch(kProbeService + 6, 3, get), 0x12345678);

    const int32_t second = CallUserCodeDispatch(kProbeService + 4, 2, bounds);
    EXPECT_NE(second, first);
    EXPECT_EQ(CallUserCodeDispatch(kProbeService + 6, 3, get), 0x12345678);

    // One made from a script's command outlives the script and the room's
    // own arrays.
    SetGlobalVar(kVarPluginArray, 0);
    const int32_t freeBefore = CountFreeArrays();
    StartScript(4, 0, 0, 0, std::array<int32_t, 25>{}.data());
    EngineTick();
    EngineTick();
    const int32_t third = GetGlobalVar(kVarPluginArray);
    ASSERT_TRUE(IsArrayHandle(third));
    FreeScriptLocalArrays(-1);
    EXPECT_EQ(CountFreeArrays(), freeBefore - 1);
    EXPECT_EQ(GetArrayOwnerEntry(ArrayNumberOf(third)), 0);
    int32_t three[] = {third, 0, 0};
    EXPECT_EQ(CallUserCodeDispatch(kProbeService + 6, 3, three), 0);

    int32_t drop[] = {first};
    CallUserCodeDispatch(kProbeService + 5, 1, drop);
    EXPECT_EQ(CountFreeArrays(), freeBefore);
}

TEST_F(PluginLoadingTest, MallocAndFreeOnlyTheirOwnBlocks) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    StartEngine();
    const int live = PM_liveCount();
    for (int32_t size : {0, 24}) {
        int32_t args[] = {size};
        EXPECT_EQ(CallUserCodeDispatch(kProbeService + 8, 1, args), 1);
        EXPECT_EQ(PM_liveCount(), live + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadedBlock()->lastMalloc) % 8, 0u);
        int32_t target[] = {kFreeLastMalloc};
        CallUserCodeDispatch(kProbeService + 9, 1, target);
        EXPECT_EQ(PM_liveCount(), live);
    }
    // Nothing else is freed: each gets the allocator's report.
    for (int32_t what : {kFreeLastMalloc, kFreeMemoryBlock, kFreeStackAddress, kFreeOtherHost}) {
        SCOPED_TRACE(what);
        testkit::ClearDialogs();
        int32_t target[] = {what};
        CallUserCodeDispatch(kProbeService + 9, 1, target);
        EXPECT_EQ(PM_liveCount(), live);
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        EXPECT_THAT(testkit::Dialogs()[0].text, HasSubstr("PM_free():Unable to find "));
    }
    int32_t negative[] = {-5};
    EXPECT_EQ(testkit::FatalMessage([&] { CallUserCodeDispatch(kProbeService + 8, 1, negative); }),
              "U32:Out of memory (need -5 more bytes)");
    EXPECT_EQ(PluginCallDepth(), 0);
}

// A fatal report inside the plug-in's command unwinds through its frames.
TEST_F(PluginLoadingTest, FatalReportRaisedInsideThePluginReachesTheCaller) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    StartEngine();
    int32_t badBounds[] = {-5, 2};
    EXPECT_THAT(testkit::FatalMessage([&] { CallUserCodeDispatch(kProbeService + 4, 2, badBounds); }),
                HasSubstr("out of bounds"));
    EXPECT_EQ(PluginCallDepth(), 0);
    int32_t badHandle[] = {12345, 0, 0};
    EXPECT_NE(testkit::FatalMessage([&] { CallUserCodeDispatch(kProbeService + 6, 3, badHandle); }),
              "<no fatal error>");
    EXPECT_EQ(PluginCallDepth(), 0);
    // The plug-in still answers afterwards.
    EXPECT_EQ(CallUserCodeVersionID(), PROBE_VERSION);
}

// Unloading while a plug-in call is on the stack leaves the library alone.
TEST_F(PluginLoadingTest, UnloadInsideAPluginCallOnlyForgetsThePlugin) {
    PutIniString("U32File", PluginFile("probe").c_str());
    ASSERT_EQ(LoadUserCodeDll(), 1);
    const PluginModule module = AttachedPlugin();
    {
        PluginCall inside;
        UnloadUserCodeDll();
    }
    EXPECT_EQ(AttachedPlugin().library, nullptr);
    EXPECT_EQ(probe_.Static()->calls[kProbeDeinit], 0);
    // The test ends the plug-in as the process end would.
    AttachPlugin(module);
    UnloadUserCodeDll();
    EXPECT_EQ(probe_.Static()->calls[kProbeDeinit], 1);
}

// Start, reset, restart and load: init once at the start only, before boot
// and the version at every reset, the version again after a load.
TEST_F(PluginLoadingTest, EngineCallsThePluginAtStartResetAndFrames) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    ProbeBlock* b = LoadedBlock();
    StartEngine();
    EXPECT_EQ(GetGlobalVar(kVarPluginVersion), PROBE_VERSION);
    EXPECT_EQ(b->calls[kProbeInitOnce], 1);
    EXPECT_EQ(b->calls[kProbeBeforeBoot], 1);
    EXPECT_EQ(b->calls[kProbeVersion], 1);

    // Frames: without a room the frame has no end-of-frame call; with one it
    // does; a restart request ends the frame before it.
    EngineTick();
    EXPECT_EQ(b->calls[kProbeStartOfFrame], 1);
    EXPECT_EQ(b->calls[kProbeEndOfFrame], 0);
    SetCurrentRoom(1);
    EngineTick();
    EngineTick();
    EXPECT_EQ(b->calls[kProbeStartOfFrame], 3);
    EXPECT_EQ(b->calls[kProbeEndOfFrame], 2);
    RequestRestart(0, 0);
    EngineTick();
    EXPECT_EQ(b->calls[kProbeStartOfFrame], 4);
    EXPECT_EQ(b->calls[kProbeEndOfFrame], 2);

    SetGlobalVar(kVarPluginVersion, 99);
    EngineRestart();
    EXPECT_EQ(GetGlobalVar(kVarPluginVersion), PROBE_VERSION);
    EXPECT_EQ(b->calls[kProbeInitOnce], 1);
    EXPECT_EQ(b->calls[kProbeBeforeBoot], 2);
    EXPECT_EQ(b->calls[kProbeVersion], 2);

    // A loaded game takes the version from the plug-in, whatever it saved.
    SetGlobalVar(kVarPluginVersion, 99);
    ASSERT_TRUE(SaveGameFile(1, "with the plug-in"));
    SetGlobalVar(kVarPluginVersion, 98);
    ASSERT_TRUE(LoadGameFile(1, "with the plug-in"));
    EXPECT_EQ(GetGlobalVar(kVarPluginVersion), PROBE_VERSION);
    EXPECT_EQ(b->calls[kProbeVersion], 3);
    EXPECT_EQ(b->calls[kProbeInitOnce], 1);
}

// The plug-in's command gets the list's count less two: the command alone
// is command 0 with count -1, which a plug-in tells from a list (2001, 0).
TEST_F(PluginLoadingTest, KludgeListsReachThePluginWithTheirCounts) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    StartEngine();
    ProbeBlock* b = LoadedBlock();
    const int32_t before = b->dispatchesRecorded;
    StartScript(kKludgeLists, 0, 0, 0, std::array<int32_t, 25>{}.data());
    EngineTick();
    ASSERT_EQ(b->dispatchesRecorded, before + 3);
    std::vector<std::vector<int32_t>> seen;
    for (int i = before; i < b->dispatchesRecorded; ++i) seen.push_back({b->dispatches[i][0], b->dispatches[i][1]});
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{0, -1}, {0, 0}, {1003, 2}}));
}

// Without a library the version is -1; builds without a host leave it 0.
TEST_F(PluginLoadingTest, VersionVariableWithoutAPlugin) {
    for (BuildId build : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        ResetAll();
        SetGameSection(kBase);
        SetProgramLocation((folder_ + "/").c_str(), kBase);
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, 1 << 20);
        SelectBuild(build);
        PlaceBeside("probe");
        if (!ProfileFor(build).hasPluginHost) {
            ASSERT_EQ(LoadUserCodeDll(), 1);
            EXPECT_EQ(AttachedPlugin().library, nullptr);
        }
        StartEngine();
        EXPECT_EQ(GetGlobalVar(kVarPluginVersion), ProfileFor(build).hasPluginHost ? -1 : 0);
        fs::remove(folder_ + "/" + kBase + ".u32");
    }
}

// Pausing and resuming through the window procedure tells the plug-in,
// pause for pause; the focus going to the plug-in's window pauses nothing.
TEST_F(PluginLoadingTest, PauseAndResumeAreMatchedAndThePluginsWindowKeepsTheGameRunning) {
    ASSERT_EQ(LoadVariant("probe"), 1);
    StartEngine();
    ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
    ProbeBlock* b = LoadedBlock();
    auto send = [](platform::WindowEventKind kind, int active, int focusTo) {
        platform::WindowEvent e;
        e.kind = kind;
        e.active = active;
        e.focusTo = focusTo;
        MainWndProc(e);
    };
    using K = platform::WindowEventKind;
    send(K::kActivateApp, 1, platform::kNoWindow);
    const int32_t pauses = b->pauses, resumes = b->resumes;
    send(K::kActivateApp, 0, platform::kNoWindow);
    send(K::kActivateApp, 1, platform::kNoWindow);
    EXPECT_EQ(b->pauses, pauses + 1);
    EXPECT_EQ(b->resumes, resumes + 1);

    // The focus leaves for a window of the plug-in: no pause.
    platform::SetHeadlessFocus(platform::kNoWindow);
    platform::SetHeadlessForeignFocus(PROBE_WINDOW);
    send(K::kKillFocus, 0, platform::kNoWindow);
    EXPECT_EQ(b->pauses, pauses + 1);
    EXPECT_EQ(b->lastWindow, static_cast<int32_t>(PROBE_WINDOW));
    // Frames go on while the plug-in's window has the focus, and not while
    // another program's has it.
    EXPECT_TRUE(FrameMayRun());
    platform::SetHeadlessForeignFocus(PROBE_WINDOW + 1);
    EXPECT_FALSE(FrameMayRun());
    // To another program's window: a pause, and the resume when it comes back.
    platform::SetHeadlessForeignFocus(PROBE_WINDOW + 1);
    send(K::kKillFocus, 0, platform::kNoWindow);
    EXPECT_EQ(b->pauses, pauses + 2);
    platform::SetHeadlessFocus(platform::kMainWindowId);
    send(K::kSetFocus, 0, platform::kNoWindow);
    EXPECT_EQ(b->resumes, resumes + 2);
    platform::SetHeadlessForeignFocus(0);
    platform::DestroyMainWindow();
}

// Services 10 to 30, each called by the probe from inside its command.
class PluginServicesTest : public PluginLoadingTest {
protected:
    void SetUp() override {
        PluginLoadingTest::SetUp();
        ASSERT_EQ(LoadVariant("probe"), 1);
        StartEngine();
        block_ = LoadedBlock();
    }
    static int32_t Call(int row, std::vector<int32_t> args = {}) {
        return CallUserCodeDispatch(kProbeService + row, static_cast<int32_t>(args.size()), args.data());
    }
    ProbeBlock* block_ = nullptr;
};

// Scripts started by the plug-in get at most 24 arguments, the ones it passed
// (none for a negative count, zeros for a null list); the function forms
// answer what the script left on the value stack, 0 for nothing, and leave
// the stack as they found it.
TEST_F(PluginServicesTest, ScriptsCalledByThePlugin) {
    struct Case {
        int row;
        int32_t count;
        bool nullList;
        int copied;  // locals that get the plug-in's values
    };
    const Case cases[] = {
        {14, 3, false, 3},   {14, -1, false, 0},  {14, 25, false, 24}, {14, 1000, false, 24},
        {16, 3, false, 3},   {16, -1, false, 0},  {16, 25, false, 24}, {16, 1000, false, 24},
        {16, 3, true, 0},    {15, 24, false, 24}, {17, 2, false, 2},   {17, 3, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " count " << c.count << " null " << c.nullList);
        for (int i = 0; i < kNumScriptArgs; ++i) SetGlobalVar(kLocalCopies + i, -1);
        const int depth = GetStackDepth();
        Call(c.row, {kCopiesLocals, c.count, c.nullList ? 1 : 0});
        EXPECT_EQ(GetStackDepth(), depth);
        for (int i = 0; i < kNumScriptArgs; ++i)
            EXPECT_EQ(GetGlobalVar(kLocalCopies + i), i < c.copied ? PROBE_FIRST_VALUE + i : 0) << i;
    }
    for (int row : {15, 17}) {
        SCOPED_TRACE(row);
        const int depth = GetStackDepth();
        EXPECT_EQ(Call(row, {kPushes42, 0}), 42);
        EXPECT_EQ(GetStackDepth(), depth);
        EXPECT_EQ(Call(row, {kPushesNothing, 0}), 0);
        EXPECT_EQ(GetStackDepth(), depth);
    }
    // A script that has the plug-in start it again meets the nesting limit.
    EXPECT_THAT(testkit::FatalMessage([] { Call(14, {kNestsItself, 0}); }), HasSubstr("Too many nested scripts"));
    EXPECT_EQ(PluginCallDepth(), 0);
}

// The messages are formatted once, never again as a format; the error ends
// the game with the usual prefix (no script runs here), the warning returns.
TEST_F(PluginServicesTest, ErrorsAndWarningsOfThePlugin) {
    struct Case {
        int32_t message;
        std::string text;
    };
    const Case cases[] = {
        {kMessagePercents, "a%n%s%d"},
        {kMessageNull, ""},
        {kMessageLong, std::string(2047, 'x')},
        {kMessageDone, "100% done"},
        {kMessageValue, "value 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testkit::ClearDialogs();
        Call(13, {c.message, 5});
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        const std::string warning = testkit::Dialogs()[0].text;
        const std::string fatal = testkit::FatalText([&] { Call(12, {c.message, 5}); });
        EXPECT_EQ(PluginCallDepth(), 0);
        if (c.message != kMessageLong) {
            EXPECT_EQ(warning, "Warning: " + c.text);
            EXPECT_EQ(fatal, "[0,-1] " + c.text);
            continue;
        }
        // The reporters keep what fits their own texts of it.
        EXPECT_EQ(warning.substr(0, 9), "Warning: ");
        EXPECT_EQ(warning.find_first_not_of('x', 9), std::string::npos);
        EXPECT_GT(warning.size(), 900u);
        EXPECT_EQ(fatal.substr(0, 7), "[0,-1] ");
        EXPECT_EQ(fatal.find_first_not_of('x', 7), std::string::npos);
    }
}

TEST_F(PluginServicesTest, WindowDialogPumpAndDebugPrint) {
    EXPECT_EQ(Call(10), 0);  // headless: no X11 window
    EXPECT_EQ(Call(11, {5}), 0);
    block_->savedMode = 7;
    EXPECT_EQ(Call(18), kNoSavedWindowMode);  // no mode switch: nothing saved
    EXPECT_EQ(Call(19), 0);
    platform::StartWindowTimer(31, 1);
    platform::WindowEvent e;
    e.kind = platform::WindowEventKind::kPaint;
    platform::PostWindowEvent(e);
    Call(20);
    EXPECT_FALSE(platform::PollWindowEvent(&e));
    platform::StopWindowTimer(31);
}

TEST_F(PluginServicesTest, TextsBetweenArraysAndThePlugin) {
    const int32_t hello = Call(21, {0});
    EXPECT_TRUE(IsArrayHandle(hello));
    EXPECT_EQ(GetGlobalVar(kVarPluginArray), hello);
    const int32_t empty = Call(21, {1});
    EXPECT_TRUE(IsArrayHandle(empty));
    EXPECT_NE(empty, hello);
    struct Case {
        int32_t handle;
        int32_t maximum;
        bool nullBuffer;
        std::string written;  // what text[] holds after, 0x7f filled before
    };
    const std::string untouched(8, '\x7f');
    const Case cases[] = {
        {hello, 10, false, std::string("hello\0", 6) + "\x7f\x7f"},
        {hello, 3, false, std::string("hel\0", 4) + "\x7f\x7f\x7f\x7f"},
        {hello, 0, false, std::string("\0", 1) + "\x7f\x7f\x7f\x7f\x7f\x7f\x7f"},
        {empty, 10, false, std::string("\0", 1) + "\x7f\x7f\x7f\x7f\x7f\x7f\x7f"},
        {hello, -1, false, untouched},
        {hello, 10, true, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " " << c.nullBuffer);
        std::memset(block_->text, 0x7f, sizeof block_->text);
        Call(22, {c.handle, c.maximum, c.nullBuffer ? 1 : 0});
        EXPECT_EQ(std::string(block_->text, 8), c.written);
    }
}

TEST_F(PluginServicesTest, PackagesOfArrays) {
    const int live = PM_liveCount();
    const int32_t array = Call(4, {2, 5});
    for (int32_t i = 0; i <= 2; ++i)
        for (int32_t j = 0; j <= 5; ++j) Call(7, {array, i, j, i * 1000 + j * 7 - 3});
    ASSERT_EQ(Call(23, {array}), 1);
    EXPECT_EQ(PM_liveCount(), live + 1);
    EXPECT_EQ(Call(26), U32_PACKAGE_GetSize(static_cast<const uint8_t*>(block_->package)));
    EXPECT_GT(Call(26), kPackageHeaderSize);
    const int32_t copy = Call(24, {kPackageMade});
    ASSERT_TRUE(IsArrayHandle(copy));
    EXPECT_NE(copy, array);
    int32_t lo1, hi1, lo2, hi2;
    GetArrayBounds(copy, &lo1, &hi1, &lo2, &hi2);
    EXPECT_EQ(std::vector<int32_t>({lo1, hi1, lo2, hi2}), std::vector<int32_t>({0, 2, 0, 5}));
    for (int32_t i = 0; i <= 2; ++i)
        for (int32_t j = 0; j <= 5; ++j) EXPECT_EQ(Call(6, {copy, i, j}), i * 1000 + j * 7 - 3);

    struct Bad {
        int32_t package;
        const char* report;
    };
    for (const Bad& b : {Bad{kPackageNull, "Package is NULL"}, Bad{kPackageTruncated, "Package has a corrupt header"},
                         Bad{kPackageForeign, "Package has a corrupt header"}}) {
        SCOPED_TRACE(b.report);
        EXPECT_EQ(testkit::FatalMessage([&] { Call(24, {b.package}); }), b.report);
        if (b.package == kPackageTruncated) Call(9, {kFreeLastMalloc});
    }
    Call(25);
    EXPECT_EQ(PM_liveCount(), live);
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings services reach any settings file: a bare name lies in the
// Windows-directory folder, a null file is the settings file and a null
// section the game's section. A null key reads the default and writes
// nothing.
TEST_F(PluginServicesTest, SettingsFilesOfThePlugin) {
    const fs::path settings = testkit::SettingsFilePath();
    const fs::path ini = settings.parent_path() / PROBE_INI_FILE;
    fs::remove(ini);

    struct Case {
        int32_t nullOne;
        const char* file;  // nullptr: the settings file
        const char* section;  // nullptr: the game's section
    };
    const Case cases[] = {
        {0, PROBE_INI_FILE, PROBE_INI_SECTION},
        {1, nullptr, PROBE_INI_SECTION},
        {2, PROBE_INI_FILE, kBase},
        {4, nullptr, kBase},
    };
    int32_t value = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nullOne);
        EXPECT_EQ(Call(28, {c.nullOne, ++value}), 1);
        const std::string written = "value-" + std::to_string(value);
        // The host's own lookup of the named file and section sees it.
        EXPECT_STREQ(ReadProfileString(c.file, c.section, PROBE_INI_KEY, "none"), written.c_str());
        EXPECT_EQ(Call(27, {c.nullOne}), static_cast<int32_t>(written.size()));
        EXPECT_STREQ(block_->text, written.c_str());
        EXPECT_EQ(Call(30, {c.nullOne, -value}), 1);
        EXPECT_EQ(Call(29, {c.nullOne, 11}), -value);
        EXPECT_EQ(ReadProfileInt(c.file, c.section, PROBE_INI_KEY, 11), -value);
    }
    // The game's own value, as the game reads it.
    EXPECT_EQ(GetIniInt(PROBE_INI_KEY, 0), -value);

    // A null key: the default, and neither file changes.
    const std::string settingsBefore = FileText(settings), iniBefore = FileText(ini);
    EXPECT_EQ(Call(28, {3, 5}), 0);
    EXPECT_EQ(Call(30, {3, 5}), 0);
    EXPECT_EQ(Call(27, {3}), 7);
    EXPECT_STREQ(block_->text, "default");
    EXPECT_EQ(Call(29, {3, 11}), 11);
    EXPECT_EQ(FileText(settings), settingsBefore);
    EXPECT_EQ(FileText(ini), iniBefore);
}

}  // namespace
