// The sprite and sprite-group opcodes in assembled scripts: the sprite range
// and the selected group kept between opcodes, each setting over the range
// and its query, the sprite-0 and group-0 rules, the operands always taken
// off the stack, and the reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "commands/ops_sprite.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "testkit/fatal_text.h"
#include "testkit/game_files.h"
#include "testkit/wiz_builder.h"
#include "tests/world/builder_game_test.h"
#include "world/room_change.h"

namespace {

using testing::StartsWith;
using testkit::FatalMessage;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr const char* kBase = "spriteopsgame";
constexpr int kResult = 200;
// Pushed before an opcode's operands: what the script pops after the opcode
// must be this value, or the opcode took too many or too few operands.
constexpr int32_t kSentinel = 4321;
// The game's sprite maximum: sprites 1..63, groups 1..63.
constexpr int kSprites = 64;
// Image 1: one state of 6 x 4. Image 2: three states of 2 x 2.
constexpr int kSmallImage = 1;
constexpr int kThreeStates = 2;
constexpr int32_t kAnimateFlag = 2097152;

class SpriteOpcodesTest : public BuilderGameTest {
protected:
    SpriteOpcodesTest() : BuilderGameTest("spriteops") {}

    void Start(BuildId build = BuildId::k99r) {
        SelectBuild(build);
        testkit::GameBuilder g(kBase, folder);
        g.Maxs().variables = 256;
        g.Maxs().images = 8;
        g.Maxs().sprites = kSprites;
        testkit::AddSampleRoom(g, 1, "room");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobImages, kSmallImage,
                  testkit::MakeWizImage(testkit::RawWizState(std::vector<uint8_t>(6 * 4, 7), 6, 4)));
        g.AddGlob(kGlobImages, kThreeStates,
                  testkit::MakeMultiWizImage({}, std::vector(3, testkit::RawWizState({7, 7, 7, 7}, 2, 2))));
        StartGame(g, kBase, 1 << 20);
    }

    static void Range(ScriptAssembler& a, int32_t first, int32_t last) {
        a.PushValue(first).PushValue(last).SpriteCommand(57);
    }
    static void SelectGroup(ScriptAssembler& a, int32_t g) { a.PushValue(g).SpriteGroupCommand(57); }

    // One opcode with its operands and sub-opcode, run as a script.
    static void Run(int opcode, int sub, const std::vector<int32_t>& operands) {
        ScriptAssembler a;
        for (int32_t v : operands) a.PushValue(v);
        a.Op(opcode, sub);
        RunCode(a);
    }
    static void Command(int sub, const std::vector<int32_t>& operands) { Run(38, sub, operands); }
    static void GroupCommand(int sub, const std::vector<int32_t>& operands) { Run(40, sub, operands); }

    // A query's answer.
    static int32_t Ask(int opcode, int sub, const std::vector<int32_t>& operands) {
        ScriptAssembler a;
        for (int32_t v : operands) a.PushValue(v);
        a.Op(opcode, sub).WriteVariable(Global(kResult));
        RunCode(a);
        return GetGlobalVar(kResult);
    }
    static int32_t Query(int sub, const std::vector<int32_t>& operands) { return Ask(37, sub, operands); }
    static int32_t GroupQuery(int sub, const std::vector<int32_t>& operands) {
        return Ask(39, sub, operands);
    }

    // The value found under the opcode's operands once it has run.
    static int32_t BelowOperands(int opcode, int sub, const std::vector<int32_t>& operands) {
        ScriptAssembler a;
        a.PushValue(kSentinel);
        for (int32_t v : operands) a.PushValue(v);
        a.Op(opcode, sub).WriteVariable(Global(kResult));
        RunCode(a);
        return GetGlobalVar(kResult);
    }

    // Sprites 2..5 show the three-state image.
    static void ShowImageOnTwoToFive() {
        ScriptAssembler a;
        Range(a, 2, 5);
        a.PushValue(kThreeStates).SpriteCommand(63);
        RunCode(a);
    }
};

// A query after a setting: its sub-opcode, its operands after the sprite and
// the answer.
struct Answer {
    int sub;
    std::vector<int32_t> extra;
    int32_t value;
};

struct SettingCase {
    const char* what;
    int sub;
    std::vector<int32_t> operands;
    std::vector<Answer> answers;
};

// Each setting goes to the sprites of the range (3..4) and to no other; the
// query reads it back. The sprites show the three-state image beforehand.
TEST_F(SpriteOpcodesTest, EachSettingReachesEverySpriteOfTheRangeAndItsQueryAnswersIt) {
    const SettingCase cases[] = {
        {"x velocity", 34, {7}, {{34, {}, 7}, {35, {}, 0}}},
        {"y velocity", 35, {-3}, {{34, {}, 0}, {35, {}, -3}}},
        {"both velocities", 77, {5, -6}, {{34, {}, 5}, {35, {}, -6}}},
        {"group", 37, {5}, {{37, {}, 5}}},
        {"priority", 43, {-2}, {{43, {}, -2}}},
        {"position", 65, {100, 50}, {{30, {}, 100}, {31, {}, 50}, {38, {}, 100}, {39, {}, 50}}},
        {"move", 44, {3, -4}, {{30, {}, 3}, {31, {}, -4}}},
        {"state, clamped to the image's", 52, {9}, {{52, {}, 2}}},
        {"source image", 62, {6}, {{62, {}, 6}}},
        {"image", 63, {kSmallImage}, {{63, {}, kSmallImage}, {36, {}, 1}, {32, {}, 6}, {33, {}, 4}}},
        {"no erase", 68, {0}, {{68, {}, 0}}},
        {"animate off", 82, {0}, {{82, {}, 0}}},
        {"palette", 86, {3}, {{86, {}, 3}}},
        {"scale", 92, {128}, {{92, {}, 128}}},
        {"animation delay", 97, {4}, {{97, {}, 4}}},
        {"shadow image", 98, {7}, {{98, {}, 7}}},
        {"update mode off", 124, {0}, {{124, {}, 0}}},
        {"hit-test image", 140, {6}, {{140, {}, 6}}},
        {"user value", 198, {2, 77}, {{198, {2}, 77}}},
        {"mirrored across", 42, {1, 0}, {{42, {0}, 1}, {42, {1}, 0}}},
        {"mirrored upright", 42, {1, 1}, {{42, {1}, 1}, {42, {0}, 0}}},
        {"inactive", 42, {0, 2}, {{42, {2}, 0}}},
        {"into the background", 42, {1, 3}, {{42, {3}, 1}}},
        {"remapped", 42, {1, 4}, {{42, {4}, 1}}},
        {"an unknown property does nothing", 42, {1, 7}, {{42, {0}, 0}, {42, {2}, 1}}},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        ShowImageOnTwoToFive();
        auto ask = [](int n, const Answer& q) {
            std::vector<int32_t> operands{n};
            operands.insert(operands.end(), q.extra.begin(), q.extra.end());
            return Query(q.sub, operands);
        };
        std::vector<int32_t> outside;
        for (const Answer& q : c.answers)
            for (int n : {2, 5}) outside.push_back(ask(n, q));

        ScriptAssembler a;
        Range(a, 3, 4);
        RunCode(a);
        Command(c.sub, c.operands);

        std::vector<int32_t> outsideAfter;
        for (const Answer& q : c.answers) {
            for (int n : {3, 4}) EXPECT_EQ(ask(n, q), q.value) << "query " << q.sub << " sprite " << n;
            for (int n : {2, 5}) outsideAfter.push_back(ask(n, q));
        }
        EXPECT_EQ(outsideAfter, outside);
        Reset();
    }
}

TEST_F(SpriteOpcodesTest, AnImageTurnsAnimationOnAndItsQueryAnswersTheFlagsValue) {
    Start();
    ShowImageOnTwoToFive();
    EXPECT_EQ(Query(82, {3}), kAnimateFlag);
    EXPECT_EQ(Query(42, {3, 2}), 1);
    EXPECT_EQ(Query(124, {3}), 1);
}

// The range is kept in ascending order; sprite 0 in it is left out of every
// setting and a range of sprite 0 alone does nothing.
TEST_F(SpriteOpcodesTest, TheRangeIsSwappedWhenDescendingAndSkipsSpriteZero) {
    Start();
    ScriptAssembler a;
    Range(a, 5, 2);
    a.PushValue(9).SpriteCommand(43);
    RunCode(a);
    EXPECT_EQ(SpriteRangeFirst(), 2);
    EXPECT_EQ(SpriteRangeLast(), 5);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(GetSpritePriority(n), n >= 2 && n <= 5 ? 9 : 0) << n;

    ScriptAssembler withZero;
    Range(withZero, 3, 0);
    withZero.PushValue(11).PushValue(12).SpriteCommand(65);
    RunCode(withZero);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(GetSpritePosition(n).x, n <= 3 ? 11 : 0) << n;

    ScriptAssembler zero;
    Range(zero, 0, 0);
    RunCode(zero);
    EXPECT_EQ(BelowOperands(38, 77, {1, 2}), kSentinel);
    EXPECT_EQ(GetSpriteVelocity(1).x, 0);
}

// The range loop runs on a counter wider than a sprite number: a last sprite
// of 2147483647 stops at the first invalid sprite; a negative one is invalid.
TEST_F(SpriteOpcodesTest, ARangeBeyondTheSpritesStopsAtTheFirstInvalidOne) {
    Start();
    ScriptAssembler a;
    Range(a, 60, INT_MAX);
    RunCode(a);
    EXPECT_THAT(FatalMessage([] { Command(43, {1}); }), StartsWith("Invalid sprite 64"));
    EXPECT_EQ(GetSpritePriority(63), 1);

    ScriptAssembler negative;
    Range(negative, 2, -1);
    RunCode(negative);
    EXPECT_THAT(FatalMessage([] { Command(43, {1}); }), StartsWith("Invalid sprite -1"));
}

// Every sub-opcode takes its operands off the stack even when the range is
// sprite 0 alone.
TEST_F(SpriteOpcodesTest, EverySettingTakesItsOperandsWhenTheRangeIsSpriteZero) {
    Start();
    ScriptAssembler a;
    Range(a, 0, 0);
    RunCode(a);
    const std::pair<int, std::vector<int32_t>> settings[] = {
        {34, {1}}, {35, {1}}, {77, {1, 2}}, {37, {1}},  {42, {1, 0}}, {42, {1, 9}},  {43, {1}}, {44, {1, 2}},
        {52, {1}}, {53, {1}}, {62, {1}},    {63, {1}},  {65, {1, 2}}, {68, {1}},     {82, {1}}, {86, {1}},
        {92, {1}}, {97, {1}}, {98, {1}},    {124, {1}}, {140, {1}},   {198, {1, 2}}, {217, {}}, {255, {}},
    };
    for (const auto& [sub, operands] : settings)
        EXPECT_EQ(BelowOperands(38, sub, operands), kSentinel) << sub;
}

TEST_F(SpriteOpcodesTest, ResetsOfTheRangeAndOfAllSprites) {
    Start();
    ShowImageOnTwoToFive();
    ScriptAssembler a;
    Range(a, 2, 5);
    a.PushValue(40).PushValue(30).SpriteCommand(65);
    Range(a, 3, 4);
    a.SpriteCommand(217);
    RunCode(a);
    EXPECT_EQ(Query(63, {3}), 0);
    EXPECT_EQ(Query(30, {4}), 0);
    EXPECT_EQ(Query(63, {2}), kThreeStates);
    EXPECT_EQ(Query(30, {5}), 40);

    Command(158, {});
    EXPECT_EQ(Query(63, {2}), 0);
    EXPECT_EQ(Query(30, {5}), 0);
}

// For sprite 0 every query answers 0, except the erase and animation-delay
// queries, which answer 1; the property of 42 is not looked at. The sprite
// is checked otherwise.
TEST_F(SpriteOpcodesTest, SpriteZeroIsAnsweredWithoutLookingAtIt) {
    Start();
    for (int sub : {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 43, 52, 62, 63, 68, 82, 86, 92, 97, 98, 124, 140})
        EXPECT_EQ(Query(sub, {0}), sub == 68 || sub == 97 ? 1 : 0) << sub;
    EXPECT_EQ(Query(42, {0, 5}), 0);
    EXPECT_EQ(Query(198, {0, 1}), 0);
    EXPECT_EQ(Query(139, {0, 1}), 0);

    EXPECT_EQ(FatalMessage([] { Query(42, {1, 5}); }), "Unknown sub-opcode 5");
    EXPECT_THAT(FatalMessage([] { Query(30, {kSprites}); }), StartsWith("Invalid sprite 64"));
    EXPECT_EQ(Query(139, {1, 3}), 0);
    EXPECT_EQ(Query(68, {1}), 1);
}

// The group command's settings go to the selected group and the group
// query reads them back; a reset gives the group its neutral settings.
TEST_F(SpriteOpcodesTest, GroupSettingsAndTheirQueries) {
    Start();
    ScriptAssembler a;
    SelectGroup(a, 5);
    a.PushValue(3).SpriteGroupCommand(43);
    a.PushValue(10).PushValue(20).SpriteGroupCommand(65);
    a.PushValue(1).PushValue(2).SpriteGroupCommand(44);
    a.PushValue(7).SpriteGroupCommand(63);
    for (int k = 0; k < 4; ++k) a.PushValue(2 + k).PushValue(k).SpriteGroupCommand(42);
    a.PushValue(99).PushValue(4).SpriteGroupCommand(42);  // k 4: nothing
    a.PushValue(0).PushValue(0).PushValue(9).PushValue(9).SpriteGroupCommand(67);
    RunCode(a);
    EXPECT_EQ(SelectedSpriteGroup(), 5);
    EXPECT_EQ(GroupQuery(30, {5}), 11);
    EXPECT_EQ(GroupQuery(31, {5}), 22);
    EXPECT_EQ(GroupQuery(43, {5}), 3);
    EXPECT_EQ(GroupQuery(63, {5}), 7);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GroupQuery(42, {5, k}), 2 + k) << k;
    for (int k : {4, 99, -1, INT_MIN}) EXPECT_EQ(GroupQuery(42, {5, k}), 0) << k;
    EXPECT_EQ(GroupQuery(139, {5, 1}), 0);
    EXPECT_EQ(SpriteGroupAt(5).flags & kSpriteGroupClipOn, kSpriteGroupClipOn);
    EXPECT_EQ(SpriteGroupAt(5).clip.right, 9);

    GroupCommand(93, {});
    EXPECT_EQ(SpriteGroupAt(5).flags & kSpriteGroupClipOn, 0u);
    GroupCommand(217, {});
    EXPECT_EQ(GroupQuery(30, {5}), 0);
    EXPECT_EQ(GroupQuery(43, {5}), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GroupQuery(42, {5, k}), 1) << k;

    // A member shows at its position plus the group's offset.
    ScriptAssembler member;
    member.PushValue(30).PushValue(40).SpriteGroupCommand(65);
    Range(member, 8, 8);
    member.PushValue(5).SpriteCommand(37).PushValue(1).PushValue(2).SpriteCommand(65);
    RunCode(member);
    EXPECT_EQ(Query(38, {8}), 31);
    EXPECT_EQ(Query(39, {8}), 42);

    EXPECT_EQ(FatalMessage([] { GroupCommand(42, {0, 1}); }), "Divisor must not be 0");
    EXPECT_EQ(FatalMessage([] { GroupCommand(42, {0, 3}); }), "Divisor must not be 0");
}

// Sub-opcode 125 applies its class values from the last to the first: 0
// clears every class, bit 7 sets the class in the low bits, otherwise it is
// cleared. Query 125 without conditions answers the class word; with them,
// whether the sprite meets them.
TEST_F(SpriteOpcodesTest, ClassValuesApplyFromTheLastToTheFirst) {
    Start();
    struct Case {
        std::vector<int32_t> values;  // over classes 1 and 3
        int32_t word;
    };
    const Case cases[] = {
        {{0x82}, 7},              // class 2 added
        {{0x85, 0}, 16},          // cleared, then class 5
        {{0, 0x85}, 0},           // class 5, then cleared
        {{0x82, 0x01}, 6},        // class 1 cleared, class 2 set
        {{0xA0}, 5 | INT32_MIN},  // class 32
        {{}, 5},                  // an empty list changes nothing
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        Range(a, 3, 4);
        a.PushList({0x81, 0x83, 0}).SpriteCommand(125);  // the 0 first: classes 1 and 3
        a.PushList(c.values).SpriteCommand(125);
        RunCode(a);
        for (int n : {3, 4}) EXPECT_EQ(Query(125, {n, 0}), c.word) << n;
        EXPECT_EQ(Query(125, {5, 0}), 0);
    }
    // Classes 1 and 3 now.
    EXPECT_EQ(Query(125, {3, 0x81, 0x83, 0x02, 3}), 1);
    EXPECT_EQ(Query(125, {3, 0x81, 0x03, 2}), 0);
    EXPECT_EQ(Query(125, {3, 0x82, 1}), 0);
    EXPECT_EQ(Query(125, {0, 0}), 0);
}

// On a range from sprite 0 the class values change nothing; a list holds at
// most 16 values, and a class outside 1..32 gets the class range report.
TEST_F(SpriteOpcodesTest, ClassValuesOnARangeFromZeroAndBadLists) {
    Start();
    ScriptAssembler a;
    Range(a, 3, 0);
    a.PushList({0x81}).SpriteCommand(125);
    RunCode(a);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Query(125, {n, 0}), 0) << n;

    ScriptAssembler range;
    Range(range, 3, 3);
    RunCode(range);
    auto classes = [](const std::vector<int32_t>& values) {
        ScriptAssembler c;
        c.PushList(values).SpriteCommand(125);
        RunCode(c);
    };
    EXPECT_EQ(FatalMessage([&] { classes(std::vector<int32_t>(17, 0x81)); }), "Too many items in stack list");
    classes(std::vector<int32_t>(16, 0x81));
    EXPECT_EQ(Query(125, {3, 0}), 1);
    for (int32_t value : {0x80, 0xA1, 33, 0x100})
        EXPECT_THAT(FatalMessage([&] { classes({value}); }),
                    StartsWith("class " + std::to_string(value & 0x7F) + " out of range in statement"))
            << value;
    EXPECT_THAT(FatalMessage([&] { Query(125, {3, 0x80, 1}); }), StartsWith("class 0 out of range"));
}

// Query 45 finds the topmost drawn sprite under the point, of the group and
// with the classes asked for.
TEST_F(SpriteOpcodesTest, TheSpriteUnderAPointAmongTheDrawnOnes) {
    Start();
    EnterRoom(1, 0, 0);
    ScriptAssembler a;
    Range(a, 3, 4);
    a.PushValue(kSmallImage).SpriteCommand(63);
    Range(a, 3, 3);
    a.PushValue(100).PushValue(50).SpriteCommand(65);
    Range(a, 4, 4);
    a.PushValue(102).PushValue(51).SpriteCommand(65).PushValue(1).SpriteCommand(43);
    a.PushValue(2).SpriteCommand(37).PushList({0x85}).SpriteCommand(125);
    RunCode(a);
    EngineFrame(1);
    struct Case {
        std::vector<int32_t> operands;  // x, y, group, bounds only, conditions
        int32_t sprite;
    };
    const Case cases[] = {
        {{103, 52, 0, 1, 0}, 4},        // the higher sort key
        {{103, 52, 1, 1, 0}, 0},        // no sprite of group 1
        {{103, 52, 2, 1, 0}, 4},        //
        {{103, 52, 0, 1, 0x05, 1}, 3},  // without class 5
        {{103, 52, 0, 0, 0x85, 1}, 4},  // pixel test, with class 5
        {{101, 50, 0, 0, 0}, 3},        //
        {{107, 54, 0, 1, 0}, 4},        // the bottom right corner
        {{108, 54, 0, 1, 0}, 0},        // beyond both
        {{99, 50, 0, 1, 0}, 0},         //
    };
    for (const Case& c : cases) {
        std::string what;
        for (int32_t v : c.operands) what += std::to_string(v) + " ";
        EXPECT_EQ(Query(45, c.operands), c.sprite) << what;
    }
}

struct MemberCase {
    const char* what;
    std::vector<int32_t> operands;  // k last
    int query;
    int32_t value;
};

// Sub-opcode 37 of the group command works on every member of the group: k
// on top names the operation, its operands lie below it.
TEST_F(SpriteOpcodesTest, GroupMemberOperationsReachEveryMember) {
    const MemberCase cases[] = {
        {"move", {5, -6, 1}, 31, -6},    {"priority", {8, 2}, 43, 8},     {"new group", {9, 3}, 37, 9},
        {"update mode", {0, 4}, 124, 0}, {"reset", {5}, 63, 0},           {"animation delay", {3, 6}, 97, 3},
        {"animate", {0, 7}, 82, 0},      {"shadow image", {4, 8}, 98, 4},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        ShowImageOnTwoToFive();
        ScriptAssembler a;
        Range(a, 3, 4);
        a.PushValue(6).SpriteCommand(37);
        SelectGroup(a, 6);
        RunCode(a);
        EXPECT_EQ(BelowOperands(40, 37, c.operands), kSentinel);
        for (int n : {3, 4}) EXPECT_EQ(Query(c.query, {n}), c.value) << n;
        EXPECT_NE(Query(c.query, {5}), c.value);
        Reset();
    }
}

// A k without an operation takes only itself off the stack; so does k 5
// (reset), which has no operand.
TEST_F(SpriteOpcodesTest, AGroupMemberOperationOutsideOneToEightTakesOnlyK) {
    Start();
    ScriptAssembler a;
    SelectGroup(a, 6);
    RunCode(a);
    for (int32_t k : {9, 0, -1, 5}) EXPECT_EQ(BelowOperands(40, 37, {k}), kSentinel) << k;
}

// With group 0 selected every group setting takes its operands and does
// nothing; every group query of group 0 answers 0.
TEST_F(SpriteOpcodesTest, GroupZeroTakesItsOperandsAndDoesNothing) {
    Start();
    const std::pair<int, std::vector<int32_t>> settings[] = {
        {37, {1, 2, 1}}, {37, {1, 2}}, {37, {5}}, {42, {0, 1}}, {42, {0, 7}},
        {43, {1}},       {44, {1, 2}}, {63, {1}}, {65, {1, 2}}, {67, {1, 2, 3, 4}},
        {93, {}},        {217, {}},    {255, {}},
    };
    for (const auto& [sub, operands] : settings)
        EXPECT_EQ(BelowOperands(40, sub, operands), kSentinel) << sub;
    for (int g = 1; g < 4; ++g) {
        EXPECT_EQ(GetSpriteGroupPriority(g), 0);
        EXPECT_EQ(GetSpriteGroupXScaleDen(g), 1);
    }
    for (int sub : {8, 30, 31, 43, 63}) EXPECT_EQ(GroupQuery(sub, {0}), 0) << sub;
    EXPECT_EQ(GroupQuery(42, {0, 1}), 0);
    EXPECT_EQ(GroupQuery(139, {0, 1}), 0);
    EXPECT_THAT(FatalMessage([] { GroupQuery(30, {kSprites}); }), StartsWith("Invalid sprite group 64"));
}

// Query 8 makes an array of the members, the highest number first; an empty
// group answers 0 and makes no array.
TEST_F(SpriteOpcodesTest, TheMembersOfAGroupComeAsANewArray) {
    Start();
    const int freeArrays = CountFreeArrays();
    EXPECT_EQ(GroupQuery(8, {7}), 0);
    EXPECT_EQ(CountFreeArrays(), freeArrays);

    ScriptAssembler a;
    for (int n : {4, 9}) {
        Range(a, n, n);
        a.PushValue(7).SpriteCommand(37);
    }
    RunCode(a);
    const int32_t handle = GroupQuery(8, {7});
    EXPECT_NE(handle, 0);
    std::vector<int32_t> members;
    for (int i = 0; i < 3; ++i) members.push_back(ReadArray(kResult, 0, i));
    EXPECT_EQ(members, (std::vector<int32_t>{2, 9, 4}));
}

TEST_F(SpriteOpcodesTest, AnUnknownSubOpcodeIsFatal) {
    Start();
    for (int opcode : {37, 38, 39, 40}) {
        ScriptAssembler a;
        a.PushValue(1).PushValue(1).Byte(opcode).Byte(99);
        EXPECT_EQ(FatalMessage([&] { RunCode(a); }), "Unknown sub-opcode 99") << opcode;
    }
}

// The builds without sprites keep the four opcodes unbuilt; brelt90r has
// them.
TEST_F(SpriteOpcodesTest, OnlyBuildsWithSpritesHaveTheOpcodes) {
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        Start(build);
        for (int opcode : {37, 38, 39, 40}) {
            ScriptAssembler a(build);
            a.PushValue(1).PushValue(1).Byte(opcode).Byte(57);
            EXPECT_EQ(FatalMessage([&] { RunCode(a); }),
                      "Opcode " + std::to_string(opcode) + " is not built in this version");
        }
        Reset();
    }
    Start(BuildId::k90r);
    ScriptAssembler a(BuildId::k90r);
    Range(a, 4, 2);
    a.PushValue(6).SpriteCommand(43);
    SelectGroup(a, 3);
    RunCode(a);
    EXPECT_EQ(GetSpritePriority(4), 6);
    EXPECT_EQ(SelectedSpriteGroup(), 3);
}

// The range and the selected group are the opcodes' own state: the engine
// reset forgets them.
TEST_F(SpriteOpcodesTest, TheEngineResetForgetsTheRangeAndTheGroup) {
    Start();
    ScriptAssembler a;
    Range(a, 3, 7);
    SelectGroup(a, 4);
    RunCode(a);
    EXPECT_EQ(SpriteRangeLast(), 7);
    EXPECT_EQ(SelectedSpriteGroup(), 4);
    EngineReset();
    EXPECT_EQ(SpriteRangeFirst(), 0);
    EXPECT_EQ(SpriteRangeLast(), 0);
    EXPECT_EQ(SelectedSpriteGroup(), 0);
}

}  // namespace
