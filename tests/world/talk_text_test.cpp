#include "world/talk_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "gfx/charset.h"
#include "gfx/print_slots.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/charset_builder.h"
#include "testkit/fatal_text.h"
#include "tests/gfx/gfx_test_env.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/talkie_slots.h"

namespace {

using testkit::CharsetSpec;
using testkit::GlyphSpec;

constexpr uint8_t kBack = 7;
constexpr uint8_t kTextColour = 40;
constexpr int kCharset = 1;
constexpr int kLineHeight = 10;
constexpr int kGlyphHeight = 8;
constexpr int kRoom = 1;

// Solid glyphs: 'A' and 'B' 4 wide, 'C' and 'D' 6 wide, 'E' and the space 10
// wide, 'W' 10 wide.
int GlyphWidth(char c) {
    switch (c) {
        case 'A':
        case 'B':
            return 4;
        case 'C':
        case 'D':
            return 6;
        default:
            return 10;
    }
}

CharsetSpec TestCharset() {
    CharsetSpec spec;
    spec.lineHeight = kLineHeight;
    for (char c : std::string("ABCDEW xyz")) {
        const int w = GlyphWidth(c);
        GlyphSpec g;
        g.code = static_cast<uint8_t>(c);
        g.width = static_cast<uint8_t>(w);
        g.height = kGlyphHeight;
        g.pixels.assign(static_cast<size_t>(w) * kGlyphHeight, c == ' ' ? 0 : 1);
        spec.glyphs.push_back(g);
    }
    return spec;
}

class TalkTextTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        RegisterGlobType(kGlobCharset, 4);
        RegisterGlobType(kGlobRoomImage, testenv::kGlobCount);
        RegisterGlobType(kGlobTemp, 8);
        AllocateGlob(kGlobTemp, kMessageStackGlob, kMessageStackBytes);
        SetGlobalVar(kVarDefaultTextColour, kBack);
        SetGlobalVar(kVarTalkTiming48, 4);
        SetupVirtualScreens(0, 0, 640, 480);
        PutGlob(kGlobRoomImage, kRoom, testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {0, 0})}));
        SetCurrentRoom(kRoom);
        SetRoomSize(640, 480);
        SetupZPlaneBuffer();
        PutGlob(kGlobCharset, kCharset, testkit::MakeCharset(TestCharset()));
        SetCameraPosition(320, 320);
        RememberCameraPosition();
        for (int n = 0; n < 2; ++n) {
            PrintSlot& s = MutablePrintSlot(n);
            s.x = 100;
            s.y = 50;
            s.rightLimit = 639;
            s.charset = kCharset;
            s.colour = kTextColour;
            s.talkLeft = -1;
            s.defaultX = s.x;
            s.defaultY = s.y;
            s.defaultRightLimit = s.rightLimit;
            s.defaultCharset = s.charset;
            s.defaultColour = s.colour;
        }
        SetTalkActor(kNarrator);
    }

    void Say(const std::string& text) {
        message_ = text;
        SetMessageSource(reinterpret_cast<const uint8_t*>(message_.c_str()), message_.size() + 1);
        ActorTalk();
    }
    // Frames of the given jiffies each.
    static void Frames(int count, int jiffies = 1) {
        for (int i = 0; i < count; ++i) {
            CountDownTalkDelay(jiffies);
            ProcessTalk();
        }
    }
    static bool Inked(int x, int y) { return ScreenPixels(0)[y * 640 + x] == kTextColour; }
    static int TalkWidth() { return GetPrintSlot(0).talkRight - GetPrintSlot(0).talkLeft; }
    static int TalkLines() {
        return (GetPrintSlot(0).talkBottom - GetPrintSlot(0).talkTop - kGlyphHeight) / kLineHeight + 1;
    }

    std::string message_;
};

// 60 jiffies for the piece and 4 for each of five characters: the text stays
// 80 jiffies, then the talk ends and the text is erased.
TEST_F(TalkTextTest, TextStaysForThePieceDelayAndFourJiffiesPerCharacter) {
    Say("ABCDE");
    EXPECT_EQ(TalkStateByte(), kTalkAllShown);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), kNarrator);
    EXPECT_TRUE(Inked(101, 52));
    Frames(79);
    EXPECT_EQ(TalkStateByte(), kTalkAllShown);
    EXPECT_TRUE(Inked(101, 52));
    Frames(1);
    EXPECT_EQ(TalkStateByte(), kTalkIdle);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 0);
    EXPECT_FALSE(IsTalkTextShown());
    EXPECT_FALSE(Inked(101, 52));
    EXPECT_EQ(GetPrintSlot(0).talkLeft, -1);
}

// The wait token ends a piece; after its delay the piece is erased and the
// rest shows at the slot position.
TEST_F(TalkTextTest, WaitTokenShowsTheRestAsANewPiece) {
    Say("AB\x7Fw"
        "CD");
    EXPECT_EQ(TalkStateByte(), kTalkMoreText);
    EXPECT_EQ(TalkWidth(), 8);
    EXPECT_FALSE(Inked(110, 52));
    Frames(67);
    EXPECT_EQ(TalkWidth(), 8);
    Frames(1);
    EXPECT_EQ(TalkStateByte(), kTalkAllShown);
    EXPECT_EQ(GetPrintSlot(0).talkLeft, 100);
    EXPECT_EQ(TalkWidth(), 12);
    EXPECT_TRUE(Inked(110, 52));  // D
}

// The halt token keeps the text; the next message continues after it.
TEST_F(TalkTextTest, HaltTokenKeepsTheTextAndTheNextMessageContinues) {
    Say("AB\x7Fh");
    EXPECT_EQ(TalkStateByte(), kTalkIdle);
    EXPECT_TRUE(Inked(101, 52));
    Say("CD");
    EXPECT_TRUE(Inked(101, 52));
    EXPECT_EQ(GetPrintSlot(0).talkLeft, 100);
    EXPECT_EQ(TalkWidth(), 20);
    EXPECT_EQ(GetPrintSlot(0).lastX, 120);
}

// A centred slot at x 100 wraps at 200 pixels, a left-aligned one at
// 639 - 100 - 1. Widths count from 1: nine-letter words of ten-pixel letters,
// then 'A' (4) and 'C' (6).
TEST_F(TalkTextTest, CentredTalkWrapsAtTwiceTheDistanceToTheEdge) {
    const struct {
        const char* text;
        int centred;
        int lines;
    } cases[] = {
        {"EEEEEEEEE EEEEEEEEE EEEEEEEEE", 0, 1},  // 291
        {"EEEEEEEEE EEEEEEEEE EEEEEEEEE", 1, 2},
        {"EEEEEEEEE EEEEEEEEEAA", 1, 1},  // 199
        {"EEEEEEEEE EEEEEEEEEAC", 1, 2},  // 201
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.centred);
        MutablePrintSlot(0).centred = c.centred;
        Say(c.text);
        EXPECT_EQ(TalkLines(), c.lines);
        StopTalking();
    }
}

TEST_F(TalkTextTest, TalkAboveAnActorNearTheLeftEdgeIsHeldOnScreen) {
    ActorRecord& a = MutableActorRecord(3);
    a.room = kRoom;
    a.x = 50;
    a.y = 200;
    a.talkY = -80;
    a.scaleX = a.scaleY = 255;
    MutablePrintSlot(0).aboveActor = 1;
    SetTalkActor(3);
    Say("AB");
    EXPECT_EQ(GetPrintSlot(0).x, 80);
    EXPECT_EQ(GetPrintSlot(0).y, 120);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 3);
    EXPECT_EQ(a.talking, 1u);
    StopTalking();
    EXPECT_EQ(a.talking, 0u);
}

TEST_F(TalkTextTest, ActorOutsideTheRoomIsDroppedButTheMessageConsumed) {
    MutableActorRecord(4).room = kRoom + 1;
    SetTalkActor(4);
    Say("AB");
    EXPECT_EQ(TalkStateByte(), kTalkIdle);
    EXPECT_FALSE(IsTalkTextShown());
}

TEST_F(TalkTextTest, BadTalkTextIsFatal) {
    EXPECT_EQ(testkit::FatalMessage([&] { Say("AB\x7Ftname"); }), "Talkie token not teminated");
    EXPECT_EQ(testkit::FatalMessage([&] { Say("AB\x7FTname"); }), "Talkie token not teminated");
    EXPECT_EQ(testkit::FatalMessage([&] { Say(std::string(500, 'A')); }), "Message stack overflow");
    NukeGlob(kGlobTemp, kMessageStackGlob);
    EXPECT_EQ(testkit::FatalMessage([&] { Say("A"); }), "Message stack not allocated");
}

TEST_F(TalkTextTest, LongTalkMessagesAreCutTo255Characters) {
    // The delay counts the characters kept: 60 + 255 x 4 jiffies.
    Say(std::string(499, 'A'));
    Frames(60 + 255 * 4 - 1);
    EXPECT_EQ(TalkStateByte(), kTalkAllShown);
    Frames(1);
    EXPECT_EQ(TalkStateByte(), kTalkIdle);
}

TEST_F(TalkTextTest, TextWidthMeasuresOneLine) {
    MutableTextState().charset = kCharset;
    const struct {
        std::string text;
        int width;
    } cases[] = {
        {"AB", 9},
        {"AB\rCD", 9},
        {"AB\x7Fn"
         "CD",
         9},
        {"AB\x7Fh"
         "CD",
         9},
        {"A\x7Ftname\x7F"
         "B",
         9},
        {"A\x7FT12,34\x7F"
         "B",
         9},
        {"A\x7F"
         "C",
         11},
        {"Aq", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextWidth(reinterpret_cast<const uint8_t*>(c.text.c_str()), 0), c.width);
    }
}

TEST_F(TalkTextTest, WrapTextBreaksAtTheLastSpaceAndStopsAtHaltAndWait) {
    MutableTextState().charset = kCharset;
    const struct {
        std::string text;
        int limit;
        std::string wrapped;
    } cases[] = {
        {"EE EE EE", 55, "EE EE\rEE"},
        {"EE EE EE", 25, "EE\rEE\rEE"},
        {"EEEEEE", 25, "EEEEEE"},
        {"EE\x7Fn"
         "EE EE",
         55,
         "EE\x7Fn"
         "EE EE"},
        {"EE\x7Fw"
         "EE EE",
         25,
         "EE\x7Fw"
         "EE EE"},
        {"EE\x7Fh"
         "EE EE",
         25,
         "EE\x7Fh"
         "EE EE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        WrapText(reinterpret_cast<uint8_t*>(text.data()), 0, c.limit);
        EXPECT_EQ(text, c.wrapped);
    }
    std::string bad = "E\x7Fq";
    EXPECT_EQ(testkit::FatalMessage([&] { WrapText(reinterpret_cast<uint8_t*>(bad.data()), 0, 100); }),
              "Illegal ESCAPE_TOKEN in print string");
}

TEST_F(TalkTextTest, PrintedTextStaysAndItsEndBecomesTheSlotDefault) {
    message_ =
        "AB\x7Fn"
        "C";
    SetMessageSource(reinterpret_cast<const uint8_t*>(message_.c_str()), message_.size() + 1);
    PrintTextMessage(1, true);
    EXPECT_TRUE(Inked(101, 52));
    EXPECT_TRUE(Inked(101, 62));
    EXPECT_EQ(ScreenBackground(0)[62 * 640 + 101], kTextColour);
    EXPECT_EQ(GetPrintSlot(1).defaultX, 106);
    EXPECT_EQ(GetPrintSlot(1).defaultY, 60);
    EXPECT_EQ(GetPrintSlot(1).lastX, 106);
}

// The 32-bit word a position sum is kept as.
int32_t Wrapped(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Scripts may put the print position and the right limit anywhere: the sums
// of the talk layout with half the text's width and the line height are taken
// whole where they are limited (the wrap limit, a start x not below 0) and
// kept as the 32-bit cursor words elsewhere. The text is then erased whole.
TEST_F(TalkTextTest, TalkAtTheEndsOfTheIntegerRangeIsLaidOutAndErased) {
    struct Case {
        const char* what;
        int32_t x, y, rightLimit;
        int centred;
        const char* text;
        int32_t lastX, lastY;
        int inkedX;  // a column inked in row 52; -1: none at the slot's x
    };
    const Case cases[] = {
        {"centred at the bottom end: starts at 0", kMin, 50, 639, 1, "AB", 8, 50, 1},
        {"centred, right limit at the bottom end", 100, 50, kMin, 1, "AB", 104, 50, -1},
        {"right limit at the bottom end", 100, 50, kMin, 0, "AB", 108, 50, -1},
        {"ending at the top end", kMax - 8, 50, kMax, 0, "AB", kMax, 50, -1},
        {"a new line past the top end", 100, kMax - 5, 639, 0,
         "A\x7Fn"
         "B",
         104, Wrapped(int64_t{kMax} + 5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintSlot& s = MutablePrintSlot(0);
        s.x = c.x;
        s.y = c.y;
        s.rightLimit = c.rightLimit;
        s.centred = c.centred;
        Say(c.text);
        EXPECT_EQ(GetPrintSlot(0).lastX, c.lastX);
        EXPECT_EQ(GetPrintSlot(0).lastY, c.lastY);
        const int column = c.inkedX >= 0 ? c.inkedX : 101;
        EXPECT_EQ(Inked(column, 52), c.inkedX >= 0);
        StopTalking();
        EXPECT_FALSE(Inked(column, 52));
        EXPECT_FALSE(IsTalkTextShown());
    }
}

// An actor, its talk offsets or the camera at the ends of the range: the
// talk position is taken whole and then held to the screen's columns and to
// rows from 1.
TEST_F(TalkTextTest, TalkAboveAnActorAtTheEndsOfTheRangeIsHeldToTheScreen) {
    struct Case {
        const char* what;
        int32_t actorX, actorY, talkX, talkY, elevation;
        int32_t x, y;
    };
    const Case cases[] = {
        {"offsets at the top end", 300, 200, kMax, kMax, 0, 560, kMax},
        {"offsets at the bottom end", 300, 200, kMin, kMin, 0, 80, 1},
        {"actor at the bottom end", kMin, kMin, 0, 0, kMax, 80, 1},
        {"actor at the top end", kMax, kMax, 0, 0, kMin, 560, kMax},
        {"inside the range", 300, 200, 10, -80, 20, 310, 100},
    };
    ActorRecord& a = MutableActorRecord(3);
    a.room = kRoom;
    a.scaleX = a.scaleY = 255;
    MutablePrintSlot(0).aboveActor = 1;
    SetTalkActor(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a.x = c.actorX;
        a.y = c.actorY;
        a.talkX = c.talkX;
        a.talkY = c.talkY;
        a.elevation = c.elevation;
        Say("AB");
        EXPECT_EQ(GetPrintSlot(0).x, c.x);
        EXPECT_EQ(GetPrintSlot(0).y, c.y);
        StopTalking();
    }
    a.scaleY = 128;
    a.talkY = kMax;
    a.y = 0;
    a.elevation = 0;
    Say("AB");
    // s = kMax x 128 / 255, and y = s + (kMax - s) / 2 within the range.
    const int64_t scaled = int64_t{kMax} * 128 / 255;
    EXPECT_EQ(GetPrintSlot(0).y, scaled + (kMax - scaled) / 2);
    StopTalking();
}

// A printed message: the centred start and the new line's start and row at
// the ends of the range are kept as the 32-bit cursor words.
TEST_F(TalkTextTest, PrintingAtTheEndsOfTheIntegerRangeKeepsTheCursorWords) {
    struct Case {
        const char* what;
        int32_t x, y;
        int centred;
        int32_t lastX, lastY;
    };
    // "AB", a new line, "C": TextWidth 9, then 7.
    const Case cases[] = {
        {"centred at the bottom end", kMin, 50, 1, Wrapped(int64_t{kMin} - 3 + 6), 60},
        {"a new line past the top end", 100, kMax - 5, 0, 106, Wrapped(int64_t{kMax} + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintSlot& s = MutablePrintSlot(1);
        s.x = c.x;
        s.y = c.y;
        s.centred = c.centred;
        message_ =
            "AB\x7Fn"
            "C";
        SetMessageSource(reinterpret_cast<const uint8_t*>(message_.c_str()), message_.size() + 1);
        PrintTextMessage(1, true);
        EXPECT_EQ(GetPrintSlot(1).lastX, c.lastX);
        EXPECT_EQ(GetPrintSlot(1).lastY, c.lastY);
    }
}

// A text erase from or to the ends of the range, moved by the camera's
// scroll since the text was laid out, erases to the screen's edges; one whose
// bottom lies above its top erases nothing.
TEST_F(TalkTextTest, ATextEraseToTheEndsOfTheRangeErasesToTheScreensEdges) {
    struct Case {
        const char* what;
        int32_t recordedXOffset;
        int32_t x1, x2, y2;
        bool erased;
    };
    const Case cases[] = {
        {"the whole range", 0, kMin, kMax, 70, true},
        {"moved right past the top end", 2560, -3000, kMax - 100, 70, true},
        {"moved left past the bottom end", -2560, kMin + 100, 3000, 70, true},
        {"bottom at the bottom end", 0, 0, 639, kMin, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        message_ = "AB";
        SetMessageSource(reinterpret_cast<const uint8_t*>(message_.c_str()), message_.size() + 1);
        PrintTextMessage(1, false);
        ASSERT_TRUE(Inked(101, 52));
        MutableTextState().recordedXOffset = c.recordedXOffset;
        ClearTextRect(c.x1, 40, c.x2, c.y2);
        EXPECT_EQ(Inked(101, 52), !c.erased);
    }
}

}  // namespace

namespace {

// An animation command 8 makes the actor say the line of its talkie
// reference; an empty reference says the warning text.
TEST_F(TalkTextTest, CostumeTalksTheLineOfATalkieReference) {
    ActorRecord& a = MutableActorRecord(3);
    a.room = kRoom;
    for (int32_t& r : a.talkieRefs) r = -1;
    a.talkieRefs[1] = AllocateTalkieSlot("AB", 5, -30, kTextColour);
    QueueAnimCommand(kAnimCommandTalkie, 3, 1, 0);
    ProcessAnimQueue();
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 3);
    EXPECT_EQ(a.talkX, 5);
    EXPECT_EQ(TalkWidth(), 8);
    StopTalking();

    QueueAnimCommand(kAnimCommandTalkie, 3, 2, 0);
    ProcessAnimQueue();
    EXPECT_EQ(a.talkY, -1);
    EXPECT_EQ(a.talkColour, 15);
    EXPECT_EQ(TalkStateByte(), kTalkAllShown);
    EXPECT_EQ(testkit::FatalMessage([] {
                  QueueAnimCommand(kAnimCommandTalkie, 3, 32, 0);
                  ProcessAnimQueue();
              }),
              "costume talkie slot 32 out of range");
}

}  // namespace

namespace {

// The saved talk regions bring back a talk halted mid-text: the next message
// continues after it.
TEST_F(TalkTextTest, SavedTalkRegionsRestoreAHaltedTalk) {
    Say("AB\x7Fh");
    std::vector<std::vector<uint8_t>> regions;
    for (int n = 0; n < kTalkRegions; ++n) {
        regions.emplace_back(kTalkRegionBytes[n]);
        SaveTalkRegion(n, regions.back().data());
    }
    uint8_t continued = 0;
    SaveTalkContinueFlag(&continued);
    EXPECT_EQ(continued, 1);
    ResetTalkText();
    for (int n = 0; n < kTalkRegions; ++n) LoadTalkRegion(n, regions[n].data());
    LoadTalkContinueFlag(&continued);
    Say("CD");
    EXPECT_EQ(GetPrintSlot(0).lastX, 120);
    EXPECT_EQ(TalkWidth(), 20);

    // A position outside the talk buffer is held inside it.
    std::vector<uint8_t> far(4);
    WriteLE32(far.data(), 100000);
    LoadTalkRegion(5, far.data());
    const uint8_t moreText = kTalkMoreText;
    LoadTalkRegion(2, &moreText);
    Frames(200);
    EXPECT_EQ(TalkStateByte(), kTalkIdle);
}

}  // namespace
