// The background load queue over a game written by the game builder: the
// order of reading, pieces of speed x milliseconds, fetches that finish a
// glob, rows dropped and ignored, short reads of a cut room file, and the
// drive measurement with its progress window. The heap is repacked on every
// allocation, so that a piece written through a stale address shows.
#include "store/background_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/profile_file.h"
#include "store/globs.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/dialog_resources.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/patterned_globs.h"
#include "tests/world/builder_game_test.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testkit::Bytes;

constexpr char kBase[] = "bgload";
constexpr uint32_t kSize = 5000;
// Scripts 4 to 7 are patterned globs of kSize bytes; 7 lies last in the
// room file.
constexpr int kFirst = 4, kLast = 7;
constexpr int kStepMs = 10;
constexpr int32_t kPresetSpeed = testkit::kPresetDriveSpeed * 1024 / 1000;  // 153 bytes a millisecond

class BackgroundLoaderTest : public BuilderGameTest {
protected:
    BackgroundLoaderTest() : BuilderGameTest("bgload") {}

    // The game: room 1 with the boot script and the patterned scripts;
    // extra adds more before it is written.
    void Start(const std::function<void(testkit::GameBuilder&)>& extra = {}) {
        testkit::GameBuilder g(kBase, folder);
        g.AddRoom(1, "hall");
        g.AddScript(1, testkit::ScriptAssembler().EndScript().Finish());
        if (extra) extra(g);
        testkit::AddPatternedGlobs(g, kGlobScript, "SCRP", {4, 5, 6, 7}, kSize);
        discPath = g.DiscPath(1);
        StartGame(g, kBase, 1 << 20);
    }

    // Globs 4 (key 1) and 5 (key 2) queued, and a piece of 4 read.
    void StartWithFourBegunAndFiveQueued() {
        Start();
        Queue(4, 1);
        Queue(5, 2);
        QL_ProcessQueue(kStepMs);
        QL_ProcessQueue(kStepMs);
    }

    static Bytes Expected(int n, uint32_t size = kSize) { return testkit::PatternedGlob("SCRP", n, size); }

    // Whether the glob's memory holds its whole block.
    static bool Holds(int n, uint32_t size = kSize) {
        const uint8_t* p = GetRawGlobAddr(kGlobScript, n);
        const Bytes want = Expected(n, size);
        return p && GetGlobHeapSize(kGlobScript, n) == static_cast<int32_t>(size) &&
               std::memcmp(p, want.data(), want.size()) == 0;
    }

    // Allocates and frees a temp glob of a changing size, so that the
    // repacking moves the globs behind it.
    void Churn() {
        ++churn_;
        if (churn_ % 2) {
            AllocateGlob(kGlobTemp, 3, 200 + 37 * churn_);
        } else {
            NukeGlob(kGlobTemp, 3);
            AllocateGlob(kGlobTemp, 4, 16);
        }
    }

    static int RowsInUse() {
        int n = 0;
        for (int i = 0; i < kQueueRows; ++i) n += QL_QueueRow(i).inUse != 0;
        return n;
    }
    static const QL_QueueEntry& Current() { return QL_QueueRow(QL_CurrentRow()); }
    static void Queue(int n, int key) { QL_QueueGlobForLoad(kGlobScript, n, key); }
    static bool Queued(int n) { return QL_IsGlobInQueue(kGlobScript, n); }

    // Steps until nothing is queued, noting the order in which the globs
    // come in.
    std::vector<int> RunQueue(const std::function<void(int step)>& between = {}) {
        std::vector<int> done;
        for (int step = 0; step < 200 && RowsInUse() > 0; ++step) {
            std::vector<int> before;
            for (int n = kFirst; n <= kLast; ++n)
                if (Queued(n)) before.push_back(n);
            QL_ProcessQueue(kStepMs);
            for (int n : before)
                if (!Queued(n)) done.push_back(n);
            Churn();
            if (between) between(step);
        }
        return done;
    }

    std::string discPath;

private:
    int churn_ = 0;
};

TEST_F(BackgroundLoaderTest, TheLowestKeyIsReadFirstAndTheCurrentGlobToItsEnd) {
    Start();
    ASSERT_EQ(QL_DriveSpeed(), kPresetSpeed);
    Queue(4, 5);
    Queue(5, 2);
    Queue(6, 2);  // same key as 5, in a later row
    for (int n : {4, 5, 6}) {
        EXPECT_TRUE(Queued(n));
        EXPECT_EQ(GetGlobHeapSize(kGlobScript, n), static_cast<int32_t>(kSize));
    }
    // Glob 7 comes with the lowest key while 5 is being read: 5 is read to
    // its end first.
    const std::vector<int> order = RunQueue([](int step) {
        if (step == 1) Queue(7, 0);
    });
    EXPECT_EQ(order, (std::vector<int>{5, 7, 6, 4}));
    for (int n = kFirst; n <= kLast; ++n) {
        EXPECT_TRUE(Holds(n)) << n;
        EXPECT_EQ(QL_GetGlobLoadProgress(kGlobScript, n), 100);
    }
    EXPECT_EQ(QL_CurrentRow(), -1);
}

TEST_F(BackgroundLoaderTest, AStepReadsSpeedTimesMillisecondsCutToWhatIsLeft) {
    ASSERT_TRUE(platform::ProfileWrite(testkit::SettingsFilePath(), kMachineSection,
                                       kKeyDriveBufferingTestResult, "300"));
    Start();
    ASSERT_EQ(QL_DriveSpeed(), 307);
    Queue(4, 0);
    QL_ProcessQueue(kStepMs);  // chooses the glob and brings the drive there
    ASSERT_EQ(QL_CurrentRow(), 0);
    EXPECT_EQ(Current().bytesDone, 0);
    EXPECT_EQ(QL_GetGlobLoadProgress(kGlobScript, 4), 0);
    QL_ProcessQueue(kStepMs);
    EXPECT_EQ(Current().bytesDone, 3070);
    EXPECT_EQ(Current().bytesLeft, static_cast<int32_t>(kSize) - 3070);
    EXPECT_EQ(Current().pieces, 1);
    EXPECT_EQ(QL_GetGlobLoadProgress(kGlobScript, 4), 3070 * 100 / static_cast<int>(kSize));
    QL_ProcessQueue(0);  // no time: nothing
    EXPECT_EQ(Current().bytesDone, 3070);
    QL_ProcessQueue(kStepMs);
    EXPECT_FALSE(Queued(4));
    EXPECT_TRUE(Holds(4));

    // The speed setting replaces the measured one.
    PutIniInt(kKeyCDROMBufferingSpeed, 100);
    QL_InitQueueLoader();
    EXPECT_EQ(QL_DriveSpeed(), 102);
}

TEST_F(BackgroundLoaderTest, AResidentOrQueuedGlobIsOnlyAged) {
    Start();
    GetGlobAddr(kGlobScript, 4);
    SetGlobAge(kGlobScript, 4, 20);
    Queue(4, 0);
    EXPECT_FALSE(Queued(4));
    EXPECT_EQ(GetGlobAge(kGlobScript, 4), 1);
    EXPECT_EQ(RowsInUse(), 0);

    Queue(5, 0);
    SetGlobAge(kGlobScript, 5, 20);
    Queue(5, 3);
    EXPECT_EQ(GetGlobAge(kGlobScript, 5), 1);
    EXPECT_EQ(RowsInUse(), 1);
    EXPECT_EQ(QL_QueueRow(0).orderKey, 0);
}

TEST_F(BackgroundLoaderTest, AFetchFinishesTheGlobWhereverItsReadingStands) {
    StartWithFourBegunAndFiveQueued();
    Churn();
    ASSERT_EQ(Current().number, 4);
    ASSERT_GT(Current().bytesDone, 0);

    // Begun: the rest is read at once.
    const uint8_t* p = GetGlobAddr(kGlobScript, 4);
    EXPECT_EQ(p, GetRawGlobAddr(kGlobScript, 4));
    EXPECT_TRUE(Holds(4));
    EXPECT_FALSE(Queued(4));
    EXPECT_EQ(QL_CurrentRow(), -1);

    // Queued, not begun: loaded as usual, its row freed.
    Churn();
    GetGlobAddr(kGlobScript, 5);
    EXPECT_TRUE(Holds(5));
    EXPECT_FALSE(Queued(5));
    EXPECT_EQ(RowsInUse(), 0);

    // Chosen, with no piece read yet: read from the glob's start.
    Queue(6, 0);
    QL_ProcessQueue(kStepMs);
    ASSERT_EQ(Current().number, 6);
    Churn();
    EnsureGlobLoaded(kGlobScript, 6);
    EXPECT_TRUE(Holds(6));
    EXPECT_EQ(RowsInUse(), 0);
}

TEST_F(BackgroundLoaderTest, FreeingAQueuedGlobDropsItsRow) {
    StartWithFourBegunAndFiveQueued();
    ASSERT_EQ(Current().number, 4);
    NukeGlob(kGlobScript, 4);
    EXPECT_FALSE(Queued(4));
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 4), nullptr);
    EXPECT_EQ(QL_CurrentRow(), -1);
    EXPECT_EQ(RowsInUse(), 1);
    EXPECT_EQ(QL_GetGlobLoadProgress(kGlobScript, 4), -1);
    QL_ProcessQueue(kStepMs);
    EXPECT_EQ(Current().number, 5);
    EXPECT_EQ(RunQueue(), std::vector<int>{5});
    EXPECT_TRUE(Holds(5));
}

TEST_F(BackgroundLoaderTest, TheSixtyFifthRequestIsIgnored) {
    std::vector<int> costumes;
    for (int n = 1; n <= kQueueRows + 1; ++n) costumes.push_back(n);
    Start(
        [&](testkit::GameBuilder& g) { testkit::AddPatternedGlobs(g, kGlobCostume, "AKOS", costumes, 24); });
    for (int n : costumes) QL_QueueGlobForLoad(kGlobCostume, n, 0);
    EXPECT_EQ(RowsInUse(), kQueueRows);
    EXPECT_TRUE(QL_IsGlobInQueue(kGlobCostume, kQueueRows));
    EXPECT_FALSE(QL_IsGlobInQueue(kGlobCostume, kQueueRows + 1));
    EXPECT_EQ(GetRawGlobAddr(kGlobCostume, kQueueRows + 1), nullptr);
    // It is loaded when it is fetched.
    const Bytes want = testkit::PatternedGlob("AKOS", kQueueRows + 1, 24);
    EXPECT_EQ(std::memcmp(GetGlobAddr(kGlobCostume, kQueueRows + 1), want.data(), want.size()), 0);
}

TEST_F(BackgroundLoaderTest, AfterAnotherFileWasReadAStepOnlyTouchesItsOwn) {
    Start();
    Queue(4, 0);
    QL_ProcessQueue(kStepMs);
    const int own = QL_LoaderFile();
    ASSERT_NE(own, kNoFile);
    std::vector<std::pair<int, int64_t>> reads;
    for (int round = 0; round < 2; ++round) {
        const int32_t done = Current().bytesDone;
        // The engine reads its current resource file meanwhile.
        OpenRoom(1);
        PF_ReadByte(CurrentResourceFile());
        ASSERT_FALSE(PF_IsLastUsed(own));
        QL_ProcessQueue(kStepMs);
        EXPECT_EQ(Current().bytesDone, done) << round;
        EXPECT_TRUE(PF_IsLastUsed(own));
        QL_ProcessQueue(kStepMs);
        EXPECT_EQ(Current().bytesDone, done + 10 * kPresetSpeed) << round;
    }
    EXPECT_EQ(RunQueue(), std::vector<int>{4});
    EXPECT_TRUE(Holds(4));
}

// A script may close the loader's file through its slot number, and its next
// open may take that number for a file of its own: the loader opens its file
// again and reads on where it stood, whether its glob was begun or not, and
// leaves the script's file alone.
TEST_F(BackgroundLoaderTest, AClosedLoaderFileIsOpenedAgain) {
    Start();
    const std::string otherPath = folder + "/other.txt";
    testkit::WritePlainFile(otherPath, Bytes(64, 'x'));
    struct Case {
        int glob;
        bool begun;
        bool slotTakenAgain;
    };
    const Case cases[] = {{4, true, false}, {5, true, true}, {6, false, false}, {7, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glob);
        Queue(c.glob, 0);
        if (c.begun) {
            QL_ProcessQueue(kStepMs);
            QL_ProcessQueue(kStepMs);
            ASSERT_GT(Current().bytesDone, 0);
        }
        const int own = QL_LoaderFile();
        ASSERT_NE(own, kNoFile);
        PF_Close(own);
        int other = kNoFile;
        if (c.slotTakenAgain) {
            other = PF_Open(otherPath.c_str(), "rb", 0);
            ASSERT_EQ(other, own);
        }
        EXPECT_EQ(RunQueue(), std::vector<int>{c.glob});
        EXPECT_TRUE(Holds(c.glob));
        if (other != kNoFile) {
            EXPECT_NE(QL_LoaderFile(), other);
            EXPECT_EQ(PF_Tell(other), 0);
            PF_Close(other);
        }
    }
}

TEST_F(BackgroundLoaderTest, AShortReadDropsTheGlobAndTheNextFetchLoadsItAsUsual) {
    Start();
    // The index claims 100 bytes more than the block at the end of the file
    // holds: the background reading comes up short, the usual load reads
    // the block as its header gives it.
    const uint32_t offset = GetGlobDiskOffset(kGlobScript, kLast);
    SetGlobDiskEntry(kGlobScript, kLast, 1, offset, kSize + 100);
    Queue(kLast, 0);
    EXPECT_EQ(RunQueue(), std::vector<int>{kLast});
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, kLast), nullptr);
    GetGlobAddr(kGlobScript, kLast);
    EXPECT_TRUE(Holds(kLast));
    // The same when a fetch finishes the reading in its middle.
    NukeGlob(kGlobScript, kLast);
    Queue(kLast, 0);
    QL_ProcessQueue(kStepMs);
    QL_ProcessQueue(kStepMs);
    ASSERT_GT(Current().bytesDone, 0);
    EnsureGlobLoaded(kGlobScript, kLast);
    EXPECT_FALSE(Queued(kLast));
    EXPECT_TRUE(Holds(kLast));

    // Cut in the middle of its block, the room file makes both the reading
    // ahead and the finishing come up short; the usual load then reports
    // the block that runs out of the file.
    SetGlobDiskEntry(kGlobScript, kLast, 1, offset, kSize);
    NukeGlob(kGlobScript, kLast);
    std::filesystem::resize_file(discPath, std::filesystem::file_size(discPath) - 100);
    Queue(kLast, 0);
    EXPECT_EQ(RunQueue(), std::vector<int>{kLast});
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, kLast), nullptr);
    Queue(kLast, 0);
    QL_ProcessQueue(kStepMs);
    QL_ProcessQueue(kStepMs);
    ASSERT_GT(Current().bytesDone, 0);
    EXPECT_THAT(testkit::FatalMessage([] { EnsureGlobLoaded(kGlobScript, kLast); }),
                HasSubstr("script 7 size 5000 runs out of room 1"));
    EXPECT_FALSE(Queued(kLast));
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, kLast), nullptr);
}

TEST_F(BackgroundLoaderTest, ASizeLeftToTheRoomFileIsReadFromItsHeader) {
    Start([](testkit::GameBuilder& g) {
        testkit::AddPatternedGlobs(g, kGlobScript, "SCRP", {9}, 3000, 0, false);
        testkit::AddPatternedGlobs(g, kGlobScript, "SCRP", {10}, 3000, 0, false);
    });
    Queue(9, 0);
    EXPECT_EQ(QL_QueueRow(0).size, 3000);
    EXPECT_EQ(QL_QueueRow(0).mask, kDataFileMask);
    QL_ProcessQueue(kStepMs);
    QL_ProcessQueue(kStepMs);
    QL_ProcessQueue(kStepMs);
    EXPECT_FALSE(Queued(9));
    EXPECT_TRUE(Holds(9, 3000));

    // A header of another type there, and a block that runs out of the
    // file, are fatal when the glob is queued.
    const uint32_t offset = GetGlobDiskOffset(kGlobScript, 10);
    SetGlobDiskEntry(kGlobScript, 10, 1, offset + 8, kGlobSizeNotGiven);
    const std::string wrongId = testkit::FatalMessage([] { Queue(10, 0); });
    EXPECT_THAT(wrongId, HasSubstr("script 10 not in room 1 at "));
    EXPECT_THAT(wrongId, EndsWith(" (b)"));
    SetGlobDiskEntry(kGlobScript, 10, 1, offset, kGlobSizeNotGiven);
    std::filesystem::resize_file(discPath, CurrentRoomOffset() + offset + 3000 - 1);
    EXPECT_THAT(testkit::FatalMessage([] { Queue(10, 0); }),
                HasSubstr("script 10 size 3000 runs out of room 1"));
    EXPECT_EQ(RowsInUse(), 0);
}

TEST_F(BackgroundLoaderTest, AGlobWithoutARoomIsFatalAndNoCDBufferingIgnoresRequests) {
    Start();
    EXPECT_EQ(testkit::FatalMessage([] { QL_QueueGlobForLoad(kGlobCostume, 3, 0); }),
              "costume 3 undefined in loader (room 0,max " + std::to_string(GlobCount(kGlobCostume)) + ")");
    EXPECT_THAT(testkit::FatalMessage([] { QL_QueueGlobForLoad(kGlobScript, GlobCount(kGlobScript), 0); }),
                HasSubstr("QL_IsGlobInQueue Illegal Glob script"));

    PutIniInt(kKeyNoCDBuffering, 1);
    QL_InitQueueLoader();
    Queue(4, 0);
    EXPECT_FALSE(Queued(4));
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 4), nullptr);
    EXPECT_EQ(RowsInUse(), 0);
}

TEST_F(BackgroundLoaderTest, AGlobOfSizeZeroShowsItsProgressAsComplete) {
    Start();
    SetGlobDiskEntry(kGlobScript, 5, 1, GetGlobDiskOffset(kGlobScript, 5), 0);
    Queue(5, 0);
    EXPECT_TRUE(Queued(5));
    EXPECT_EQ(QL_GetGlobLoadProgress(kGlobScript, 5), 100);
    EXPECT_EQ(QL_GetGlobLoadProgress(kGlobScript, 6), -1);
    QL_ProcessQueue(kStepMs);
    QL_ProcessQueue(kStepMs);
    EXPECT_FALSE(Queued(5));
    EXPECT_EQ(RowsInUse(), 0);
}

TEST_F(BackgroundLoaderTest, ARestartKeepsTheQueue) {
    StartWithFourBegunAndFiveQueued();
    const int32_t done = Current().bytesDone;
    EngineRestart();
    EXPECT_EQ(RowsInUse(), 2);
    EXPECT_EQ(Current().number, 4);
    EXPECT_EQ(Current().bytesDone, done);
    EXPECT_EQ(RunQueue(), (std::vector<int>{4, 5}));
    EXPECT_TRUE(Holds(4));
    EXPECT_TRUE(Holds(5));
}

TEST(BackgroundLoaderKeyTest, TheDriveKeyNamesTheSpeechFilesDrive) {
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\GAMES\\bgload.ZV2", "DriveDBufferingTestResult"},
        {"e:bgload.ZV2", "DriveeBufferingTestResult"},
        {"/home/player/bgload.ZV2", "DriveBufferingTestResult"},
        {"bgload.ZV2", "DriveBufferingTestResult"},
        {"1:x", "DriveBufferingTestResult"},
    };
    for (const auto& [path, key] : cases) {
        char name[32];
        QL_DriveKeyName(path, name, sizeof name);
        EXPECT_STREQ(name, key) << path;
    }
}

// ---- The drive measurement ----

class DriveTestTest : public BackgroundLoaderTest {
protected:
    // Starts with a small speech file and no stored result, so that the
    // engine start measures; each read's time is what readMs says (the
    // reads in order, from 0).
    void StartMeasuring(const std::function<uint32_t(int read)>& readMs, bool speechFile = true) {
        if (speechFile) testkit::WritePlainFile(folder + "/" + kBase + ".ZV2", Bytes(1000, 7));
        std::remove(testkit::SettingsFilePath().c_str());
        current_ = this;
        readMs_ = readMs;
        reads_ = 0;
        const platform::FileReadObserver previous = platform::SetFileReadObserver(&Observe);
        Start();
        platform::SetFileReadObserver(previous);
        current_ = nullptr;
    }

    static int Stored(const char* key) {
        return ReadProfileInt(nullptr, kMachineSection, key, kDriveSpeedNotMeasured);
    }

    // The measurement reads 65520 times; the loads of the start come after.
    static void Observe(int, int64_t, int64_t) {
        DriveTestTest* t = current_;
        if (t->reads_ < kMeasurementReads) t->clock->Advance(t->readMs_(t->reads_++));
    }

    static constexpr int kMeasurementReads = 65520;
    static DriveTestTest* current_;
    std::function<uint32_t(int)> readMs_;
    int reads_ = 0;
};

DriveTestTest* DriveTestTest::current_ = nullptr;

// Pass p reads 32768 >> p blocks of 64 << p bytes. The first four passes
// take 1 ms a read (each then gives 64 << p bytes a millisecond, 960 in
// all); the other eight take passMs each, spent in their first read.
uint32_t ReadMsForLaterPasses(int read, uint32_t passMs) {
    int first = 0;
    for (int p = 0; p < 12; ++p) {
        const int blocks = 32768 >> p;
        if (read < first + blocks)
            return p < 4 ? 1 : read == first ? passMs - static_cast<uint32_t>(blocks - 1) : 1;
        first += blocks;
    }
    return 0;
}

TEST_F(DriveTestTest, TheMeasuredSpeedIsStoredCappedAbove500) {
    struct Case {
        uint32_t passMs;  // of each of the last eight passes
        int measured;     // (960 + 8 x 2097152 / passMs) / 12 x 80 / 100
        int stored;
    };
    const Case cases[] = {{2086, 600, 221}, {3328, 400, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passMs);
        Reset();
        ASSERT_TRUE(InitClock());
        folder = testkit::MakeTempDir("bgload_measure");
        StartMeasuring([&](int read) { return ReadMsForLaterPasses(read, c.passMs); });
        EXPECT_EQ(reads_, kMeasurementReads);
        EXPECT_EQ(Stored(kKeyLastCalcOfCDSpeed), c.measured);
        EXPECT_EQ(Stored(kKeyDriveBufferingTestResult), c.stored);
        EXPECT_EQ(QL_DriveSpeed(), c.stored * 1024 / 1000);
    }
}

TEST_F(DriveTestTest, TheProgressWindowShowsEachEighthOfAPass) {
    // Reads that take no time at all measure nothing: the drive counts as a
    // fast one, stored as the cap.
    StartMeasuring([](int) { return 0u; });
    EXPECT_EQ(Stored(kKeyLastCalcOfCDSpeed), 0);
    EXPECT_EQ(Stored(kKeyDriveBufferingTestResult), 221);
    EXPECT_EQ(QL_DriveSpeed(), 226);

    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    const testkit::ShownDialog& d = testkit::Dialogs()[0];
    EXPECT_EQ(d.id, 4060);
    EXPECT_TRUE(d.modeless);
    EXPECT_TRUE(d.closed);
    EXPECT_EQ(d.title, "Vorlitane Entertainment");
    EXPECT_THAT(d.text, HasSubstr("We are testing your CD-ROM drive speed."));
    // Centred across the screen, a quarter of the free height down.
    EXPECT_EQ(d.place.x, (1024 - 300) / 2);
    EXPECT_EQ(d.place.y, (768 - 200) / 4);
    std::vector<int> want;
    for (int step = 1; step <= 96; ++step) want.push_back(step * 100 / 96);
    want.push_back(100);
    EXPECT_EQ(d.progress, want);
    EXPECT_EQ(want[47], 50);

    // A later start reads the stored result and measures nothing.
    testkit::ClearDialogs();
    QL_InitQueueLoader();
    EXPECT_TRUE(testkit::Dialogs().empty());
    EXPECT_EQ(QL_DriveSpeed(), 226);
}

TEST_F(DriveTestTest, WithoutSpeechFileOrWindowTheFallbackIsNotStored) {
    StartMeasuring([](int) { return 1u; }, false);
    EXPECT_EQ(QL_DriveSpeed(), 222 * 1024 / 1000);
    EXPECT_EQ(Stored(kKeyDriveBufferingTestResult), kDriveSpeedNotMeasured);
    EXPECT_TRUE(testkit::Dialogs().empty());

    // A companion without the window's template: a warning, and the speed
    // of an untested drive.
    std::string text = CompanionResourceText();
    const size_t from = text.find("dialog 4060");
    ASSERT_NE(from, std::string::npos);
    text.erase(from, text.find("end\n", from) + 4 - from);
    ASSERT_TRUE(LoadResourceCompanionText(text));
    testkit::WritePlainFile(folder + "/" + kBase + ".ZV2", Bytes(1000, 7));
    QL_InitQueueLoader();
    LoadResourceCompanionText(CompanionResourceText());
    EXPECT_EQ(QL_DriveSpeed(), 150 * 1024 / 1000);
    EXPECT_EQ(Stored(kKeyDriveBufferingTestResult), kDriveSpeedNotMeasured);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].text,
              "Warning: Unable to perform test because of the dialog box failed.");
}

}  // namespace
