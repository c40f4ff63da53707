// The resource opcodes run by scripts on a game whose data file holds a glob
// of each kind: what each sub-opcode does to a glob's lock, age, residency
// and queueing, the load progress and the sizes scripts read, and costumes
// replaced from loose files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ops_resource.h"
#include "core/error_report.h"
#include "platform/profile_file.h"
#include "script/variables.h"
#include "store/background_loader.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/resource_game.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/room_change.h"

namespace {

using testing::HasSubstr;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

// kBase is the game name given to both GameBuilder and StartGame; the size test builds a second
// layout under the same name to read the directory sizes the running game was built from.
constexpr const char* kBase = "resourcegame";
// The testkit's number for each kind of glob in the resource game; tests push these as the operand
// n of each sub-opcode.
constexpr int kRoom = testkit::kResourceRoom;
constexpr int kScript = testkit::kResourceScript;
constexpr int kSound = testkit::kResourceSound;
constexpr int kCostume = testkit::kResourceCostume;
constexpr int kImage = testkit::kResourceImage;

class ResourceOpcodesTest : public BuilderGameTest {
protected:
    ResourceOpcodesTest() : BuilderGameTest("resourceops") {}

    // Builds the resource globs plus a boot script 1 that only ends, then starts the game; passing
    // false leaves the sound's size out of the index, which the data-file size test relies on.
    void Start(bool soundSizeGiven = true) {
        GameBuilder g(kBase, folder);
        testkit::AddResourceGlobs(g, soundSizeGiven);
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        StartGame(g, kBase, 2 << 20);
    }

    // Runs the code and returns what it left on the value stack, bottom first.
    static std::vector<int32_t> RunForStack(ScriptAssembler a) {
        // The loop pops from the top down to index 0, so pushes of 1 then 2 come back as {1, 2};
        // popping also empties the stack, so the next run starts at depth 0.
        RunCode(std::move(a));
        std::vector<int32_t> stack(static_cast<size_t>(GetStackDepth()));
        for (size_t i = stack.size(); i-- > 0;) stack[i] = PopValue();
        return stack;
    }
    // Runs sub-opcode sub of the resource command on glob number n.
    static void ResourceCommand(int sub, int32_t n) {
        // The glob number is pushed first because the command byte pops it as its operand; nothing
        // is returned, so callers check glob state or GetStackDepth afterwards.
        ScriptAssembler a;
        a.PushValue(n).ResourceCommand(sub);
        RunCode(a);
    }
    // Returns the query's single answer; -9999 flags a stack that holds no value or more than one,
    // so a test comparing with -1, 0 or 100 fails instead of reading a stray value.
    static int32_t QueueState(int sub, int32_t n) {
        ScriptAssembler a;
        a.PushValue(n).QueueState(sub);
        const std::vector<int32_t> stack = RunForStack(a);
        return stack.size() == 1 ? stack[0] : -9999;
    }
    // Returns the whole stack rather than one value, so a test can check both the size and that
    // sub-opcode 12 leaves nothing behind.
    static std::vector<int32_t> ResourceSize(int sub, int32_t n) {
        ScriptAssembler a;
        a.PushValue(n).ResourceSize(sub);
        return RunForStack(a);
    }
    // A glob counts as in memory exactly when its raw address is non-null; queued globs count too,
    // since they get an address before their data is read.
    static bool Resident(int type, int n) { return GetRawGlobAddr(type, n) != nullptr; }
    // Reads the LastErrorPath key under MyComputer from the settings file; the fatal tests compare
    // it with paths such as "12,22,".
    static std::string LastErrorPath() {
        std::string v;
        platform::ProfileRead(testkit::SettingsFilePath(), "MyComputer", "LastErrorPath", &v);
        return v;
    }
};

// How a glob is found before the sub-opcode runs.
enum class Before { kAbsent, kResident, kResidentLocked, kResidentModified };

// One row of the table: types lists every glob the sub-opcode touches, both room and room image
// for the room sub-opcodes, and resident, locked and ageOne give the state expected afterwards.
struct GlobCase {
    int sub;
    int n;
    std::vector<int> types;  // every glob the sub-opcode acts on
    Before before;
    bool resident;  // after
    bool locked;
    bool ageOne;  // the age is 1 afterwards
};

TEST_F(ResourceOpcodesTest, EachSubopcodeLoadsLocksUnlocksOrFreesItsGlobs) {
    Start();
    // Rows by group: 100-103 and 201 load absent globs, 104-107 and 192 free them, 108-111 and 202
    // lock them and set age 1, 112-115 and 159 unlock locked ones; 110 locks a costume that is not
    // in memory, which stays absent but locked.
    const std::vector<GlobCase> cases = {
        {100, kScript, {kGlobScript}, Before::kAbsent, true, false, false},
        {101, kSound, {kGlobSound}, Before::kAbsent, true, false, false},
        {102, kCostume, {kGlobCostume}, Before::kAbsent, true, false, false},
        {103, kRoom, {kGlobRoomImage, kGlobRoom}, Before::kAbsent, true, false, false},
        {201, kImage, {kGlobImages}, Before::kAbsent, true, false, false},
        {104, kScript, {kGlobScript}, Before::kResident, false, false, false},
        {105, kSound, {kGlobSound}, Before::kResident, false, false, false},
        {106, kCostume, {kGlobCostume}, Before::kResident, false, false, false},
        {107, kRoom, {kGlobRoom, kGlobRoomImage}, Before::kResident, false, false, false},
        // An image drawn into is freed all the same.
        {192, kImage, {kGlobImages}, Before::kResidentModified, false, false, false},
        {108, kScript, {kGlobScript}, Before::kResident, true, true, true},
        {109, kSound, {kGlobSound}, Before::kResident, true, true, true},
        {110, kCostume, {kGlobCostume}, Before::kAbsent, false, true, true},
        {111, kRoom, {kGlobRoom, kGlobRoomImage}, Before::kResident, true, true, true},
        {202, kImage, {kGlobImages}, Before::kResident, true, true, true},
        {112, kScript, {kGlobScript}, Before::kResidentLocked, true, false, false},
        {113, kSound, {kGlobSound}, Before::kResidentLocked, true, false, false},
        {114, kCostume, {kGlobCostume}, Before::kResidentLocked, true, false, false},
        {115, kRoom, {kGlobRoom, kGlobRoomImage}, Before::kResidentLocked, true, false, false},
        {159, kImage, {kGlobImages}, Before::kResidentLocked, true, false, false},
    };
    // Each row first resets its globs: freed and unlocked, then, unless the row starts absent,
    // loaded with age 9, so an age of 1 afterwards can only come from the sub-opcode.
    for (const GlobCase& c : cases) {
        SCOPED_TRACE(c.sub);
        for (int type : c.types) {
            NukeGlob(type, c.n);
            GLOBUNLOCKED(type, c.n);
            if (c.before == Before::kAbsent) continue;
            EnsureGlobLoaded(type, c.n);
            SetGlobAge(type, c.n, 9);
            if (c.before == Before::kResidentLocked) GLOBLOCKED(type, c.n);
            if (c.before == Before::kResidentModified) GLOBMODIFIED(type, c.n);
        }
        ResourceCommand(c.sub, c.n);
        // Every sub-opcode in the table consumes its one operand.
        EXPECT_EQ(GetStackDepth(), 0);
        for (int type : c.types) {
            SCOPED_TRACE(type);
            EXPECT_EQ(Resident(type, c.n), c.resident);
            EXPECT_EQ(ISGLOBLOCKED(type, c.n), c.locked);
            // The modified mark is clear after every row, including the 192 row that set it before
            // freeing.
            EXPECT_FALSE(ISGLOBMODIFIED(type, c.n));
            if (c.ageOne) {
                EXPECT_EQ(GetGlobAge(type, c.n), 1);
            }
            // Unlocking after the checks keeps the locks set by 108-111 and 202 from carrying into
            // later rows.
            GLOBUNLOCKED(type, c.n);
        }
    }
}

TEST_F(ResourceOpcodesTest, QueueingSubopcodesQueueTheirGlobsFirstComeFirstRead) {
    Start();
    struct Case {
        int sub;
        int n;
        std::vector<int> types;
    };
    // Sub-opcode 123 queues both the room image and the room, so these five commands queue six
    // globs.
    for (const Case& c : {Case{120, kScript, {kGlobScript}}, Case{121, kSound, {kGlobSound}},
                          Case{122, kCostume, {kGlobCostume}}, Case{123, kRoom, {kGlobRoomImage, kGlobRoom}},
                          Case{203, kImage, {kGlobImages}}}) {
        SCOPED_TRACE(c.sub);
        ResourceCommand(c.sub, c.n);
        for (int type : c.types) {
            EXPECT_TRUE(IsGlobQueued(type, c.n));
            // A queued glob has an address at once, before any of its data is read.
            EXPECT_NE(GetRawGlobAddr(type, c.n), nullptr);
        }
    }
    int queued = 0;
    // All six rows in use carry orderKey 1.
    for (int row = 0; row < kQueueRows; ++row) {
        if (!QL_QueueRow(row).inUse) continue;
        ++queued;
        EXPECT_EQ(QL_QueueRow(row).orderKey, 1);
    }
    EXPECT_EQ(queued, 6);
    // Nothing read yet. Each glob takes an idle step to be chosen and then
    // a piece a step: the small script is read whole, the sound in part.
    EXPECT_EQ(QueueState(229, kScript), 0);
    // Two steps for the script: one to choose it, one to read it whole, giving 100.
    QL_ProcessQueue(1);
    QL_ProcessQueue(1);
    EXPECT_EQ(QueueState(229, kScript), 100);
    // Two more steps for the sound: it is chosen, then one piece of QL_DriveSpeed bytes is read.
    QL_ProcessQueue(1);
    QL_ProcessQueue(1);
    const int32_t size = GetGlobSize(kGlobSound, kSound);
    // The sound must be larger than one piece, or it would be read whole; the percentage is worked
    // out in 64 bits, so a 2048-byte piece of an 8192-byte sound reads 25.
    ASSERT_GT(size, QL_DriveSpeed());
    EXPECT_EQ(QueueState(228, kSound), static_cast<int32_t>(int64_t{QL_DriveSpeed()} * 100 / size));
    // A fetch finishes a queued glob at once.
    EnsureGlobLoaded(kGlobCostume, kCostume);
    EXPECT_EQ(QueueState(227, kCostume), 100);
    EXPECT_FALSE(IsGlobQueued(kGlobCostume, kCostume));
}

TEST_F(ResourceOpcodesTest, AQueuedSoundIsTracedUnderTheCommand) {
    Start();
    // Sound 99 is not a legal glob number; the reported path gains a third entry, 8, beyond the
    // "12,22," left by the other bad-number reports.
    EXPECT_THAT(FatalMessage([] { ResourceCommand(121, 99); }), HasSubstr("Illegal Glob sound 99"));
    EXPECT_EQ(LastErrorPath(), "12,22,8,");
}

TEST_F(ResourceOpcodesTest, FreeingUnusedGlobsKeepsLockedOnes) {
    Start();
    // Loads one script, one image and one costume; the nested conditional picks each kind's glob
    // number.
    for (int type : {kGlobScript, kGlobImages, kGlobCostume})
        EnsureGlobLoaded(type, type == kGlobScript ? kScript : type == kGlobImages ? kImage : kCostume);
    GLOBLOCKED(kGlobImages, kImage);
    ScriptAssembler a;
    a.PushValue(77).ResourceCommand(116);
    // The 77 is still on the stack, so 116 pops nothing.
    EXPECT_EQ(RunForStack(a), std::vector<int32_t>{77});  // 116 takes no operand
    // The two unlocked globs are freed; only the locked image stays.
    EXPECT_FALSE(Resident(kGlobScript, kScript));
    EXPECT_FALSE(Resident(kGlobCostume, kCostume));
    EXPECT_TRUE(Resident(kGlobImages, kImage));
}

TEST_F(ResourceOpcodesTest, CharsetsAreLoadedAndFreedByTheirOwnModule) {
    Start();
    // Sub-opcode 117 loads the charset and 118 frees it; neither leaves anything on the stack.
    ResourceCommand(117, testkit::kResourceCharset);
    EXPECT_TRUE(Resident(kGlobCharset, testkit::kResourceCharset));
    ResourceCommand(118, testkit::kResourceCharset);
    EXPECT_FALSE(Resident(kGlobCharset, testkit::kResourceCharset));
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(ResourceOpcodesTest, RoomLocalScriptNumbersAndUnknownSubopcodes) {
    Start();
    // Lock, unlock and queue of a room-local script take the number and do
    // nothing; an unknown sub-opcode leaves its operand where it is.
    for (int sub : {108, 112, 120}) {
        SCOPED_TRACE(sub);
        ScriptAssembler a;
        // Each sub-opcode runs twice, with 2048 and with 5000, and both operands are popped; 2048
        // is one above 2047, which the bad-number test shows is fatal as a script number.
        a.PushValue(2048).ResourceCommand(sub).PushValue(5000).ResourceCommand(sub);
        EXPECT_TRUE(RunForStack(a).empty());
    }
    ScriptAssembler unknown;
    // Sub-opcode 7 is unknown, so the 42 stays on the stack.
    unknown.PushValue(42).ResourceCommand(7);
    EXPECT_EQ(RunForStack(unknown), std::vector<int32_t>{42});
}

TEST_F(ResourceOpcodesTest, BadGlobNumbersAreFatalWithTheCommandOnTheTrace) {
    Start();
    struct Case {
        int sub;
        int32_t n;
        const char* message;
    };
    // Each message names the routine that rejected the number, such as the load, the lock or the
    // unlock.
    for (const Case& c :
         {Case{100, 99, "Load glob: Illegal Glob script 99"}, Case{104, -1, "Illegal Glob script -1"},
          Case{109, 0, "GLOBLOCKED Illegal Glob sound 0"},
          Case{108, 2047, "GLOBLOCKED Illegal Glob script 2047"},
          Case{159, 500, "GLOBUNLOCKED Illegal Glob images 500"}}) {
        SCOPED_TRACE(c.sub);
        const std::string message = FatalMessage([&] { ResourceCommand(c.sub, c.n); });
        EXPECT_THAT(message, HasSubstr(c.message));
        // The test runs the script nested, under the dispatch's own code.
        EXPECT_EQ(LastErrorPath(), "12,22,");
        // Clears the trace and the scheduler left by the fatal, so each case's path is compared
        // from an empty trace.
        ResetTrace();
        ResetScheduler();
    }
}

TEST_F(ResourceOpcodesTest, QueueStateOfAbsentAndResidentGlobs) {
    Start();
    struct Case {
        int sub;
        int type;
        int n;
    };
    // Sub-opcodes 18 and 226 to 229 query images, rooms, costumes, sounds and scripts: -1 while
    // the glob is absent and not queued, and 100 once it is loaded.
    for (const Case& c :
         {Case{18, kGlobImages, kImage}, Case{226, kGlobRoom, kRoom}, Case{227, kGlobCostume, kCostume},
          Case{228, kGlobSound, kSound}, Case{229, kGlobScript, kScript}}) {
        SCOPED_TRACE(c.sub);
        EXPECT_EQ(QueueState(c.sub, c.n), -1);
        EnsureGlobLoaded(c.type, c.n);
        EXPECT_EQ(QueueState(c.sub, c.n), 100);
    }
    // Script number 0 is fatal inside the queue check itself.
    EXPECT_THAT(FatalMessage([] { QueueState(229, 0); }),
                HasSubstr("QL_IsGlobInQueue Illegal Glob script 0"));
    // Clears the scheduler and the script stacks left by the fatal before the next code runs.
    ResetScheduler();
    ResetScriptStacks();
    ScriptAssembler illegal;
    // Byte 242 followed by sub-opcode 0 is written raw; the report names both bytes.
    illegal.PushValue(1).Byte(242).Byte(0);
    EXPECT_THAT(FatalMessage([&] { RunCode(illegal); }), HasSubstr("Illegal subopcode 242,0"));
}

TEST_F(ResourceOpcodesTest, SizesOfGlobsAndSounds) {
    Start();
    const auto size = [](const testkit::Bytes& b) { return static_cast<int32_t>(b.size()); };
    // This second layout holds the same globs and is built only to read the directory sizes the
    // game was started with.
    GameBuilder layout(kBase, folder);
    testkit::AddResourceGlobs(layout);
    const testkit::BuiltGame built = layout.Build();
    const auto& rooms = built.index.directories.at(testkit::kRoomGlob);
    const auto& roomImages = built.index.directories.at(testkit::kRoomImageGlob);
    // The room's size is the sum of the room's and the room image's directory entries.
    EXPECT_EQ(ResourceSize(14, kRoom),
              std::vector<int32_t>{static_cast<int32_t>(rooms[kRoom].size + roomImages[kRoom].size)});
    EXPECT_EQ(ResourceSize(15, kImage), std::vector<int32_t>{size(testkit::ResourceGameImage())});
    EXPECT_EQ(ResourceSize(16, kCostume), std::vector<int32_t>{size(testkit::ResourceGameCostume())});
    EXPECT_EQ(ResourceSize(17, kScript), std::vector<int32_t>{size(testkit::ResourceGameScript())});
    // A sound not in memory: its directory size (the block's and 8 more) less
    // 40, as when the size comes from the data file; in memory: its samples.
    EXPECT_EQ(ResourceSize(13, kSound), std::vector<int32_t>{size(testkit::ResourceGameSound()) + 8 - 40});
    EXPECT_FALSE(Resident(kGlobSound, kSound));
    EnsureGlobLoaded(kGlobSound, kSound);
    // Once loaded, the size is the sound's sample count.
    EXPECT_EQ(ResourceSize(13, kSound), std::vector<int32_t>{testkit::kResourceSoundSamples});
    // Sub-opcode 12 takes the number and leaves nothing.
    EXPECT_TRUE(ResourceSize(12, kSound).empty());
}

TEST_F(ResourceOpcodesTest, SoundSizeNotInTheIndexIsReadFromTheDataFile) {
    // The index leaves the sound's size out, so sub-opcode 13 must take it from the data file.
    Start(false);
    // The data file's block size, counted as the index counts sound sizes
    // (8 more), less 40: never the -41 of a size the index does not give.
    EXPECT_EQ(ResourceSize(13, kSound),
              std::vector<int32_t>{static_cast<int32_t>(testkit::ResourceGameSound().size()) + 8 - 40});
}

TEST_F(ResourceOpcodesTest, CostumeCommandLoadsACostumeFromALooseFile) {
    Start();
    const testkit::Bytes costume = testkit::ResourceGameCostume();
    // Writes the costume's bytes to a loose .akos file in the test folder.
    const std::string path = testkit::WriteLooseCostumeFile(folder + "/dressed.akos", costume);

    // Before any costume is named the load does nothing, whatever the file.
    ScriptAssembler none;
    // Both costume sub-opcodes pop their operands, since the stack is empty afterwards.
    none.PushStringArgument("no such file").CostumeCommand(49).CostumeCommand(255);
    EXPECT_TRUE(RunForStack(none).empty());
    EXPECT_FALSE(Resident(kGlobCostume, kCostume));

    ScriptAssembler load;
    // Sub-opcode 57 names costume kCostume, and 49 then loads the file into that glob.
    load.PushValue(kCostume).CostumeCommand(57).PushStringArgument(path).CostumeCommand(49);
    RunCode(load);
    EXPECT_EQ(CostumeCommandNumber(), kCostume);
    const uint8_t* glob = GetRawGlobAddr(kGlobCostume, kCostume);
    ASSERT_NE(glob, nullptr);
    // The glob begins with exactly the file's bytes.
    EXPECT_EQ(testkit::Bytes(glob, glob + costume.size()), costume);

    // The number is not kept over an engine reset.
    EngineReset();
    EXPECT_EQ(CostumeCommandNumber(), 0);
}

TEST_F(ResourceOpcodesTest, CostumeCommandFatalReports) {
    Start();
    // Entering the room lets the last case put an actor wearing the costume there.
    EnterRoom(kRoom, 0, 0);
    // count is one past the last costume number, so both 0 and count are out of range.
    const int count = GlobCount(kGlobCostume);
    const std::string wrongType =
        testkit::WriteLooseCostumeFile(folder + "/script.akos", testkit::ResourceGameScript());
    const std::string worn =
        testkit::WriteLooseCostumeFile(folder + "/worn.akos", testkit::ResourceGameCostume());
    struct Case {
        std::function<void(ScriptAssembler&)> code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](ScriptAssembler& a) { a.PushValue(0).CostumeCommand(57); },
         "costume command Illegal Glob costume 0"},
        {[&](ScriptAssembler& a) { a.PushValue(count).CostumeCommand(57); },
         "costume command Illegal Glob costume " + std::to_string(count)},
        {[](ScriptAssembler& a) { a.Byte(118).Byte(77); }, "Unknown sub-opcode 77"},
        {[&](ScriptAssembler& a) {
             // A file holding a script block is refused, and the report names its SCRP type.
             a.PushValue(kCostume).CostumeCommand(57).PushStringArgument(wrongType).CostumeCommand(49);
         },
         "LOAD: Invalid type SCRP for costume"},
        {[&](ScriptAssembler& a) {
             a.PushValue(kCostume).CostumeCommand(57).PushStringArgument(worn).CostumeCommand(49);
         },
         "Unable to load costume 2 (was in use by an actor)."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the last case dresses actor 1 in kCostume and puts it in the room, so loading over
        // that costume is refused.
        if (i + 1 == cases.size()) {
            SetActorCostume(1, kCostume);
            PutActor(1, 100, 100, kRoom);
        }
        ScriptAssembler a;
        cases[i].code(a);
        EXPECT_THAT(FatalMessage([&] { RunCode(a); }), HasSubstr(cases[i].message));
        // Clears the scheduler and the script stacks after each fatal, so the next case runs from
        // a clean state.
        ResetScheduler();
        ResetScriptStacks();
    }
}

}  // namespace
