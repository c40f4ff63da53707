#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "script/plugin_host.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"
#include "testkit/test_env.h"

namespace {

using testkit::FatalMessage;

class GlobStoreTest : public testing::Test {
protected:
    void SetUp() override { Start(4096); }
    void TearDown() override {
        ResetGlobStore();
        DeinitHeap();
        SetCompactOnEveryAllocation(false);
        SetPlainGlobPaths(false);
        ResetScheduler();
        ResetRoomState();
    }

    void Start(int32_t heapSize) {
        ResetGlobStore();
        ResetScheduler();
        ResetRoomState();
        ASSERT_TRUE(InitHeap(heapSize, 1));
        RegisterGlobType(kGlobRoom, 10);
        RegisterGlobType(kGlobScript, 20);
        RegisterGlobType(kGlobCostume, 10);
        RegisterGlobType(kGlobSound, 10);
        RegisterGlobType(kGlobRoomImage, 10);
        RegisterGlobType(kGlobArray, 20);
        for (int type : {kGlobActorName, kGlobBuffer, kGlobScaleTable, kGlobTemp, kGlobBoxes, kGlobNewName,
                         kGlobSpoolBuffer})
            RegisterGlobType(type, GetGlobType(type).fixedCount);
    }

    // A glob whose bytes begin with a valid ID and then repeat fill.
    uint8_t* Make(int type, int number, int32_t size, uint8_t fill) {
        uint8_t* p = AllocateGlob(type, number, size);
        std::memset(p, fill, static_cast<size_t>(size));
        if (size >= 4) std::memcpy(p, "GLOB", 4);
        return p;
    }

    void RunScriptInSlot(int slot, int script) {
        ScriptSlot& s = MutableScriptSlot(slot);
        s.number = script;
        s.state = 2;
    }
};

// The search for an absent glob answers what a walk of GetRawGlobAddr from
// number 1 answers.
TEST_F(GlobStoreTest, FirstAbsentGlobIsTheFirstNumberWithoutAnAddress) {
    const std::vector<std::vector<int>> held = {
        {}, {1}, {2}, {1, 2, 3}, {1, 3}, {2, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    const auto walk = [](int type) {
        for (int n = 1; n < GlobCount(type); ++n)
            if (!GetRawGlobAddr(type, n)) return n;
        return 0;
    };
    for (const std::vector<int>& numbers : held) {
        SCOPED_TRACE(numbers.size());
        for (int n = 1; n < GlobCount(kGlobArray); ++n) NukeGlob(kGlobArray, n);
        for (int n : numbers) Make(kGlobArray, n, 8, 0);
        EXPECT_EQ(FirstAbsentGlob(kGlobArray), walk(kGlobArray));
    }
    // Every number held: none is absent.
    for (int n = 1; n < GlobCount(kGlobArray); ++n) Make(kGlobArray, n, 8, 0);
    EXPECT_EQ(FirstAbsentGlob(kGlobArray), 0);
    EXPECT_EQ(FirstAbsentGlob(0), 0);
    EXPECT_EQ(FirstAbsentGlob(kMaxGlobType + 1), 0);
}

TEST_F(GlobStoreTest, BadTypeOrNumberIsFatalWithTheOperationName) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[] { GetGlobAddr(8, 1); }, "GetGlobAddr Illegal Glob  1 (min 1, max -1)"},
        {[] { GetGlobAddr(21, 3); }, "GetGlobAddr Illegal Glob type 21, 3 (min 1, max 20)"},
        {[] { GetGlobAddr(0, 1); }, "GetGlobAddr Illegal Glob type 0, 1 (min 1, max 20)"},
        {[] { GetGlobAddr(kGlobScript, 0); }, "GetGlobAddr Illegal Glob script 0 (min 1, max 19)"},
        {[] { GetGlobAddr(kGlobScript, 20); }, "GetGlobAddr Illegal Glob script 20 (min 1, max 19)"},
        {[] { AllocateGlob(kGlobCostume, 10, 5); }, "Allocating Illegal Glob costume 10 (min 1, max 9)"},
        {[] { GLOBLOCKED(kGlobRoom, -1); }, "GLOBLOCKED Illegal Glob room -1 (min 1, max 9)"},
        {[] { NukeGlob(kGlobTemp, 10); }, "ISGLOBOFFHEAP Illegal Glob temp 10 (min 1, max 9)"},
        {[] { GetGlobHeapSize(kGlobImages, 1); }, "GetGlobHeapSize Illegal Glob images 1 (min 1, max -1)"},
        {[] { IsGlobInUse(kGlobSpoolBuffer, 9); }, "IsGlobInUse Illegal Glob spool buffer 9 (min 1, max 8)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FatalMessage(c.call), c.message);
}

// The fetch of a resident glob already young and not clean takes a short
// way; every state must come out as the whole fetch leaves it, by either form.
TEST_F(GlobStoreTest, EveryFetchLeavesAResidentGlobYoungNotCleanAndLockedAsItWas) {
    struct Case {
        const char* name;
        bool fetchedBefore;  // not clean
        int age;
        bool locked;
    };
    const Case cases[] = {
        {"young, fetched before", true, 1, false}, {"young and clean", false, 1, false},
        {"young and locked", true, 1, true},       {"old", true, 50, false},
        {"old, locked and clean", false, 50, true}, {"age 0", true, 0, false},
        {"age 127, locked", true, 127, true},
    };
    for (const Case& c : cases) {
        for (const bool withEntry : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withEntry ? ", with its entry" : ""));
            Start(4096);
            uint8_t* glob = Make(kGlobScript, 5, 100, 1);
            if (c.fetchedBefore) GetGlobAddr(kGlobScript, 5);
            SetGlobAge(kGlobScript, 5, c.age);
            if (c.locked) GLOBLOCKED(kGlobScript, 5);
            // The common fetch alone either does all of the fetch or nothing.
            uint8_t* const* entry = nullptr;
            const bool wasClean = ISGLOBCLEAN(kGlobScript, 5);
            if (uint8_t* young = FetchYoungGlob(kGlobScript, 5, entry)) {
                EXPECT_EQ(young, glob);
                EXPECT_EQ(entry, GlobDirectoryEntry(kGlobScript, 5));
                EXPECT_EQ(c.age, 1);
                EXPECT_FALSE(ISGLOBCLEAN(kGlobScript, 5));
            } else {
                EXPECT_EQ(GetGlobAge(kGlobScript, 5), c.age);
                EXPECT_EQ(ISGLOBCLEAN(kGlobScript, 5), wasClean);
            }
            entry = nullptr;
            uint8_t* fetched = withEntry ? GetGlobAddr(kGlobScript, 5, entry) : GetGlobAddr(kGlobScript, 5);
            EXPECT_EQ(fetched, glob);
            if (withEntry) EXPECT_EQ(entry, GlobDirectoryEntry(kGlobScript, 5));
            EXPECT_EQ(GetGlobAge(kGlobScript, 5), 1);
            EXPECT_EQ(ISGLOBLOCKED(kGlobScript, 5), c.locked);
            EXPECT_FALSE(ISGLOBCLEAN(kGlobScript, 5));
        }
    }
    // An absent glob of a type without disk data: no address, by either form.
    uint8_t* const* entry = nullptr;
    EXPECT_EQ(GetGlobAddr(kGlobTemp, 3, entry), nullptr);
    EXPECT_EQ(entry, GlobDirectoryEntry(kGlobTemp, 3));
    // Nor by the common fetch, which reports no bad number either.
    EXPECT_EQ(FetchYoungGlob(kGlobTemp, 3, entry), nullptr);
    EXPECT_EQ(FetchYoungGlob(kGlobScript, 20, entry), nullptr);
    EXPECT_EQ(FetchYoungGlob(0, 1, entry), nullptr);
}

// A plug-in that serves globs: the inline fetch of a resident glob asks it
// once, for the address returned, where the whole fetch also asks whether
// the glob must be loaded. Both answer alike and leave the glob alike, in
// every state, whatever the plug-in answers; where the glob is not resident
// the whole fetch runs, on either path.
int g_servedCalls = 0;
uint8_t g_servedBytes[16];
int g_marker = 0;

void* ServeNumberThree(void*, int32_t type, int32_t number) {
    ++g_servedCalls;
    return type == kGlobScript && number == 3 ? g_servedBytes : nullptr;
}

TEST_F(GlobStoreTest, TheInlineFetchWithAPluginThatServesGlobsMatchesTheWholeFetch) {
    struct Case {
        const char* name;
        int type;
        int number;  // 3 is served by the plug-in
        bool resident;
        bool fetchedBefore;
        int age;
        bool locked;
        uint8_t* expected;  // nullptr: the glob's own memory
        int inlineCalls;    // the plug-in's calls by the inline path
    };
    const Case cases[] = {
        {"resident, young, answered none", kGlobScript, 5, true, true, 1, false, nullptr, 1},
        {"resident, old and clean, answered none", kGlobScript, 5, true, false, 50, false, nullptr, 1},
        {"resident, age 0, locked, answered none", kGlobScript, 5, true, true, 0, true, nullptr, 1},
        {"resident, age 127, answered none", kGlobScript, 5, true, true, 127, false, nullptr, 1},
        {"resident, served", kGlobScript, 3, true, true, 1, false, g_servedBytes, 1},
        {"resident, old, locked, served", kGlobScript, 3, true, false, 90, true, g_servedBytes, 1},
        {"absent and served, no load", kGlobScript, 3, false, false, 4, false, g_servedBytes, 2},
        {"absent, no disk data, answered none", kGlobTemp, 3, false, false, 4, false, nullptr, 2},
        {"buffer, resident, answered none", kGlobBuffer, 2, true, true, 6, false, nullptr, 2},
    };
    for (const Case& c : cases) {
        for (const bool withEntry : {false, true}) {
            struct Outcome {
                uint8_t* address;
                uint8_t* own;
                int age;
                bool locked, clean;
                int calls;
            };
            auto fetch = [&](bool plain) {
                Start(4096);
                SetPlainGlobPaths(plain);
                // The store's first fetch reads the settings by the whole
                // fetch: another glob takes it.
                Make(kGlobScript, 7, 20, 2);
                GetGlobAddr(kGlobScript, 7);
                uint8_t* own = c.resident ? Make(c.type, c.number, 100, 1) : nullptr;
                if (c.fetchedBefore) GetGlobAddr(c.type, c.number);
                SetGlobAge(c.type, c.number, c.age);
                if (c.locked) GLOBLOCKED(c.type, c.number);
                AttachPlugin({.library = &g_marker, .getGlobAddr = ServeNumberThree});
                g_servedCalls = 0;
                uint8_t* const* entry = nullptr;
                uint8_t* address = withEntry ? GetGlobAddr(c.type, c.number, entry) : GetGlobAddr(c.type, c.number);
                const int calls = g_servedCalls;
                AttachPlugin({});
                if (withEntry) EXPECT_EQ(entry, GlobDirectoryEntry(c.type, c.number));
                return Outcome{address, own, GetGlobAge(c.type, c.number), ISGLOBLOCKED(c.type, c.number),
                               ISGLOBCLEAN(c.type, c.number), calls};
            };
            SCOPED_TRACE(std::string(c.name) + (withEntry ? ", with its entry" : ""));
            const Outcome whole = fetch(true);
            const Outcome quick = fetch(false);
            EXPECT_EQ(whole.address, c.expected ? c.expected : whole.own);
            EXPECT_EQ(quick.address, c.expected ? c.expected : quick.own);
            EXPECT_EQ(quick.age, whole.age);
            EXPECT_EQ(quick.age, 1);
            EXPECT_EQ(quick.locked, c.locked);
            EXPECT_EQ(whole.locked, c.locked);
            EXPECT_EQ(quick.clean, whole.clean);
            EXPECT_FALSE(quick.clean);
            EXPECT_EQ(whole.calls, 2);
            EXPECT_EQ(quick.calls, c.inlineCalls);
        }
    }
}

// The script machine's inline common fetch against FetchYoungGlob: in every
// state the two answer alike and leave the glob alike, and where either
// answers, the whole fetch would have changed nothing more.
TEST_F(GlobStoreTest, TheInlineFetchOfACodeGlobIsTheCommonFetch) {
    struct Case {
        const char* name;
        std::function<void()> set;  // after the glob 5 of each type is made and fetched
        int type = kGlobScript;
        int number = 5;
    };
    static uint8_t served[16];
    const Case cases[] = {
        {"young, fetched before", [] {}},
        {"young and clean", [] {
             NukeGlob(kGlobScript, 5);
             AllocateGlob(kGlobScript, 5, 100);
         }},
        {"age 2", [] { SetGlobAge(kGlobScript, 5, 2); }},
        {"age 0", [] { SetGlobAge(kGlobScript, 5, 0); }},
        {"locked and young", [] { GLOBLOCKED(kGlobScript, 5); }},
        {"queued", [] { SetGlobQueued(kGlobScript, 5, true); }},
        {"absent", [] { NukeGlob(kGlobScript, 5); }},
        {"number 0", [] {}, kGlobScript, 0},
        {"the last number", [] {}, kGlobScript, 19},
        {"one past the last", [] {}, kGlobScript, 20},
        {"negative", [] {}, kGlobScript, -1},
        {"a room", [] {}, kGlobRoom, 5},
        {"a buffer", [] {}, kGlobBuffer, 5},
        {"the plain paths", [] { SetPlainGlobPaths(true); }},
        {"a plug-in serving globs",
         [] { g_pluginGlobServer.entry = [](void*, int32_t, int32_t) -> void* { return served; }; }},
        {"the setting not read yet", [this] {
             Start(4096);
             Make(kGlobScript, 5, 100, 1);
         }},
    };
    for (const Case& c : cases) {
        for (const bool inlined : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inlined ? ", inline" : ", by the store"));
            Start(4096);
            for (int type : {kGlobScript, kGlobRoom, kGlobBuffer}) {
                Make(type, 5, 100, 1);
                Make(type, 19 % GlobCount(type), 100, 1);
            }
            for (int type : {kGlobScript, kGlobRoom, kGlobBuffer}) {
                GetGlobAddr(type, 5);
                GetGlobAddr(type, 19 % GlobCount(type));
            }
            c.set();
            const bool known = c.type >= 1 && c.number >= 1 && c.number < GlobCount(c.type);
            const bool resident = known && GetRawGlobAddr(c.type, c.number) != nullptr;
            const int age = known ? GetGlobAge(c.type, c.number) : 0;
            const bool clean = known && ISGLOBCLEAN(c.type, c.number);
            uint8_t* const* entry = nullptr;
            uint8_t* got = inlined ? FetchYoungCodeGlob(c.type, c.number, entry)
                                   : FetchYoungGlob(c.type, c.number, entry);
            g_pluginGlobServer.entry = nullptr;
            SetPlainGlobPaths(false);
            if (got != nullptr) {
                // The whole fetch: a young resident glob, not clean after it.
                EXPECT_TRUE(resident);
                EXPECT_EQ(age, 1);
                EXPECT_EQ(got, GetRawGlobAddr(c.type, c.number));
                EXPECT_EQ(entry, GlobDirectoryEntry(c.type, c.number));
                EXPECT_FALSE(ISGLOBCLEAN(c.type, c.number));
            } else if (known) {
                EXPECT_EQ(GetGlobAge(c.type, c.number), age);
                EXPECT_EQ(ISGLOBCLEAN(c.type, c.number), clean);
            }
            // Both forms serve exactly the same cases.
            const bool expectServed = std::string(c.name) == "young, fetched before" ||
                                      std::string(c.name) == "young and clean" ||
                                      std::string(c.name) == "locked and young" ||
                                      std::string(c.name) == "the last number" || c.type == kGlobRoom;
            EXPECT_EQ(got != nullptr, expectServed);
        }
    }
}

TEST_F(GlobStoreTest, FetchMakesAGlobYoungAndAllocationAgesTheOthers) {
    Make(kGlobTemp, 1, 16, 1);
    GLOBLOCKED(kGlobTemp, 1);
    SetGlobAge(kGlobTemp, 1, 50);
    EXPECT_TRUE(ISGLOBCLEAN(kGlobTemp, 1));
    GetGlobAddr(kGlobTemp, 1);
    EXPECT_EQ(GetGlobAge(kGlobTemp, 1), 1);
    EXPECT_TRUE(ISGLOBLOCKED(kGlobTemp, 1));
    EXPECT_FALSE(ISGLOBCLEAN(kGlobTemp, 1));
    Make(kGlobTemp, 2, 16, 2);
    EXPECT_EQ(GetGlobAge(kGlobTemp, 1), 2);
    EXPECT_EQ(GetGlobAge(kGlobTemp, 2), 1);
    EXPECT_TRUE(ISGLOBCLEAN(kGlobTemp, 2));
    // Ages 0 and 127 stay put.
    SetGlobAge(kGlobTemp, 1, 127);
    AgeAllGlobs();
    EXPECT_EQ(GetGlobAge(kGlobTemp, 1), 127);
    EXPECT_EQ(GetGlobAge(kGlobTemp, 3), 0);
    EXPECT_TRUE(ISGLOBLOCKED(kGlobTemp, 1));
}

// Ages set anywhere in a directory, by allocation or by hand, at its first
// and last entries and between, locked or not, are each aged by every pass
// as the rule says; a re-registered directory starts over.
TEST_F(GlobStoreTest, EveryPassAgesEachAgeWhereverItWasSet) {
    struct Set {
        int type, number, age;
        bool locked;
    };
    const Set sets[] = {{kGlobScript, 19, 125, false}, {kGlobScript, 1, 3, true},
                        {kGlobScript, 7, 127, false},  {kGlobRoom, 5, 0, true},
                        {kGlobRoom, 9, 1, false},      {kGlobArray, 12, 60, false},
                        {kGlobArray, 2, 126, true},    {kGlobCostume, 4, 40, false}};
    for (const Set& e : sets) {
        SetGlobAge(e.type, e.number, e.age);
        if (e.locked) GLOBLOCKED(e.type, e.number);
    }
    Make(kGlobSound, 3, 8, 0);
    const int types[] = {kGlobRoom, kGlobScript, kGlobCostume, kGlobSound, kGlobArray};
    // The model: every age and lock bit, aged by hand.
    std::vector<std::vector<int>> ages;
    std::vector<std::vector<bool>> locks;
    for (int type : types) {
        ages.emplace_back();
        locks.emplace_back();
        for (int n = 1; n < GlobCount(type); ++n) {
            ages.back().push_back(GetGlobAge(type, n));
            locks.back().push_back(ISGLOBLOCKED(type, n));
        }
    }
    auto ageAndCompare = [&](int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            AgeAllGlobs();
            for (size_t t = 0; t < std::size(types); ++t) {
                for (int n = 1; n < GlobCount(types[t]); ++n) {
                    int& age = ages[t][static_cast<size_t>(n - 1)];
                    if (age >= 1 && age <= 126) ++age;
                    ASSERT_EQ(GetGlobAge(types[t], n), age) << types[t] << " " << n << " pass " << pass;
                    ASSERT_EQ(ISGLOBLOCKED(types[t], n), locks[t][static_cast<size_t>(n - 1)]);
                }
            }
        }
    };
    ageAndCompare(3);
    // Ages that come to 127 at either end of the entries that still age, and
    // then all of them, no longer age; ages set afterwards, inside those
    // entries, past them or where none ages any more, age from there.
    ageAndCompare(130);
    const Set later[] = {{kGlobScript, 1, 5, false}, {kGlobScript, 19, 120, true},
                         {kGlobScript, 8, 2, false}, {kGlobArray, 14, 100, false},
                         {kGlobArray, 1, 1, false},  {kGlobRoom, 9, 126, false}};
    for (const Set& e : later) {
        SetGlobAge(e.type, e.number, e.age);
        if (e.locked) GLOBLOCKED(e.type, e.number);
        const size_t t = static_cast<size_t>(std::find(std::begin(types), std::end(types), e.type) - types);
        ages[t][static_cast<size_t>(e.number - 1)] = e.age;
        if (e.locked) locks[t][static_cast<size_t>(e.number - 1)] = true;
    }
    ageAndCompare(10);
    RegisterGlobType(kGlobScript, 20);
    SetGlobAge(kGlobScript, 10, 5);
    AgeAllGlobs();
    for (int n = 1; n < 20; ++n) EXPECT_EQ(GetGlobAge(kGlobScript, n), n == 10 ? 6 : 0) << n;
}

// The windowed ageing pass and the inline fetch against the plain paths
// (every stamp of every type aged one at a time, the whole fetch): the same
// random sequence of allocations, frees,
// fetches, locks, sticks, ages set by hand (the cap and its neighbours
// included), purges, bare passes and re-registered directories is run both
// ways, and every glob's age, lock bit and residence must match after each
// step (the clean bit too); a heap that compacts on every allocation as well.
TEST_F(GlobStoreTest, WindowedAgeingAndInlineFetchMatchThePlainPathsStepByStep) {
    const int types[] = {kGlobRoom, kGlobScript, kGlobArray, kGlobTemp, kGlobBoxes};
    using Snapshot = std::vector<int>;
    auto snapshot = [&] {
        Snapshot s;
        for (int type : types)
            for (int n = 1; n < GlobCount(type); ++n)
                s.push_back(GetGlobAge(type, n) | (ISGLOBLOCKED(type, n) ? 0x80 : 0) |
                            (GetGlobHeapSize(type, n) >= 0 ? 0x100 : 0) | (ISGLOBCLEAN(type, n) ? 0x200 : 0));
        return s;
    };
    auto run = [&](unsigned seed, bool compact, bool plain) {
        Start(4096);
        SetCompactOnEveryAllocation(compact);
        SetPlainGlobPaths(plain);
        std::mt19937 rng(seed);
        auto pick = [&rng](int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); };
        const int edgeAges[] = {0, 1, 2, 125, 126, 127};
        std::vector<Snapshot> steps;
        for (int step = 0; step < 600; ++step) {
            const int type = types[pick(static_cast<int>(std::size(types)))];
            const int n = 1 + pick(GlobCount(type) - 1);
            const bool resident = GetGlobHeapSize(type, n) >= 0;
            switch (pick(10)) {
            case 0:
            case 1:
                if (uint8_t* p = TryAllocateGlob(type, n, 8 + pick(300))) std::memcpy(p, "GLOB", 4);
                break;
            case 2:
                if (!ISGLOBSTUCK(type, n)) NukeGlob(type, n);
                break;
            case 3:
                if (resident) GetGlobAddr(type, n);
                break;
            case 4:
                if (pick(2)) GLOBLOCKED(type, n);
                else GLOBUNLOCKED(type, n);
                break;
            case 5:
                if (pick(2)) GLOBSTUCK(type, n);
                else GLOBUNSTUCK(type, n);
                break;
            case 6:
                SetGlobAge(type, n, pick(2) ? edgeAges[pick(static_cast<int>(std::size(edgeAges)))] : pick(128));
                break;
            case 7:
                PurgeGlobsByAge(pick(140));
                break;
            case 8:
                for (int k = pick(3) ? 1 : 130; k > 0; --k) AgeAllGlobs();
                break;
            default:
                if (pick(20) == 0 && type != kGlobRoom) RegisterGlobType(type, GlobCount(type));
                else AgeAllGlobs();
                break;
            }
            steps.push_back(snapshot());
        }
        return steps;
    };
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        for (bool compact : {false, true}) {
            const std::vector<Snapshot> plain = run(seed, compact, true);
            const std::vector<Snapshot> windowed = run(seed, compact, false);
            ASSERT_EQ(plain.size(), windowed.size());
            for (size_t step = 0; step < plain.size(); ++step)
                ASSERT_EQ(windowed[step], plain[step]) << "seed " << seed << " compact " << compact << " step " << step;
        }
    }
}

TEST_F(GlobStoreTest, ReallocatingWithTheSameSizeKeepsAddressAndBytes) {
    uint8_t* p = Make(kGlobArray, 4, 100, 0x5A);
    EXPECT_EQ(AllocateGlob(kGlobArray, 4, 100), p);
    EXPECT_EQ(p[99], 0x5A);
    EXPECT_EQ(GetGlobHeapSize(kGlobArray, 4), 100);
    uint8_t* q = AllocateGlob(kGlobArray, 4, 60);
    EXPECT_EQ(GetGlobHeapSize(kGlobArray, 4), 60);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, 4), q);
    EXPECT_EQ(HeapTotalFree(), 4096 - 60);
}

TEST_F(GlobStoreTest, AGlobWithoutDiskDataThatWasNeverAllocatedFetchesNone) {
    EXPECT_EQ(GetGlobAddr(kGlobTemp, 3), nullptr);
    EXPECT_EQ(GetGlobHeapSize(kGlobTemp, 3), -1);
}

TEST_F(GlobStoreTest, InvalidSizesAreFatal) {
    EXPECT_EQ(FatalMessage([] { AllocateGlob(kGlobScript, 1, 4097); }),
              "Invalid size allocating script 1 size 4097");
    EXPECT_EQ(FatalMessage([] { AllocateGlob(kGlobScript, 1, -1); }),
              "Invalid size allocating script 1 size -1");
    // The nesting count came back after the fatal report.
    EXPECT_FALSE(IsGlobAllocationInProgress());
    EXPECT_NE(AllocateGlob(kGlobScript, 1, 10), nullptr);
}

// One disk glob at a time, prepared as the case says, then one purge pass.
TEST_F(GlobStoreTest, PurgeByAgeFreesByScore) {
    struct Case {
        const char* name;
        int age;
        bool fetched;  // no longer clean
        bool locked;
        bool inUse;
        bool stuck;
        bool modified;
        int freedAt;   // highest threshold that frees it; 0 = none from 127 to 43
    };
    const Case cases[] = {
        {"old", 127, true, false, false, false, false, 127},
        {"old and clean", 127, false, false, false, false, false, 117},
        {"old and locked", 127, true, true, false, false, false, 97},
        {"old and in use", 127, true, false, true, false, false, 47},
        {"in use beats locked", 127, true, true, true, false, false, 47},
        {"young", 42, true, false, false, false, false, 0},
        {"stuck", 127, true, false, false, true, false, 0},
        {"modified", 127, true, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        for (int threshold = 127; threshold >= 43; --threshold) {
            Start(4096);
            Make(kGlobScript, 5, 100, 1);
            if (c.fetched) GetGlobAddr(kGlobScript, 5);
            SetGlobAge(kGlobScript, 5, c.age);
            if (c.locked) GLOBLOCKED(kGlobScript, 5);
            if (c.inUse) RunScriptInSlot(3, 5);
            if (c.stuck) GLOBSTUCK(kGlobScript, 5);
            if (c.modified) GLOBMODIFIED(kGlobScript, 5);
            int freed = PurgeGlobsByAge(threshold);
            bool expectFreed = c.freedAt != 0 && threshold <= c.freedAt;
            EXPECT_EQ(freed, expectFreed ? 1 : 0) << c.name << " at " << threshold;
            EXPECT_EQ(GetRawGlobAddr(kGlobScript, 5) == nullptr, expectFreed) << c.name << " at " << threshold;
        }
    }
}

TEST_F(GlobStoreTest, AFullHeapGivesUpItsOldestGlobsFirst) {
    Start(1000);
    for (int n = 1; n <= 4; ++n) Make(kGlobScript, n, 200, static_cast<uint8_t>(n));
    Make(kGlobTemp, 1, 200, 9);
    for (int n = 1; n <= 4; ++n) GetGlobAddr(kGlobScript, n);
    SetGlobAge(kGlobScript, 1, 127);
    GLOBLOCKED(kGlobScript, 1);           // score 97
    SetGlobAge(kGlobScript, 2, 100);      // score 100: goes first
    SetGlobAge(kGlobScript, 3, 60);       // score 60: stays, enough room by then
    SetGlobAge(kGlobScript, 4, 127);
    GLOBSTUCK(kGlobScript, 4);            // never
    uint8_t* p = AllocateGlob(kGlobScript, 10, 300);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 1), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 2), nullptr);
    ASSERT_NE(GetRawGlobAddr(kGlobScript, 3), nullptr);
    ASSERT_NE(GetRawGlobAddr(kGlobScript, 4), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 4)[5], 4);
    EXPECT_EQ(GetRawGlobAddr(kGlobTemp, 1)[5], 9);  // not a disk glob: never purged
}

TEST_F(GlobStoreTest, FreeingForSpaceTakesTheHighestScoreAndSparesProtectedGlobs) {
    for (int n = 1; n <= 5; ++n) {
        Make(kGlobScript, n, 100, static_cast<uint8_t>(n));
        GetGlobAddr(kGlobScript, n);
    }
    SetGlobAge(kGlobScript, 1, 90);
    SetGlobAge(kGlobScript, 2, 90);   // same score: the later one in the heap goes first
    SetGlobAge(kGlobScript, 3, 126);
    GLOBSTUCK(kGlobScript, 3);
    SetGlobAge(kGlobScript, 4, 126);
    GLOBMODIFIED(kGlobScript, 4);
    SetGlobAge(kGlobScript, 5, 10);
    Make(kGlobTemp, 1, HeapTotalFree(), 0);  // heap full
    const int later = GetRawGlobAddr(kGlobScript, 2) > GetRawGlobAddr(kGlobScript, 1) ? 2 : 1;
    FreeGlobsForSpace(100);
    EXPECT_NE(GetRawGlobAddr(kGlobScript, 3 - later), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, later), nullptr);
    FreeGlobsForSpace(300);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 1), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 5), nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobScript, 3), nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobScript, 4), nullptr);
    EXPECT_EQ(HeapTotalFree(), 300);
}

TEST_F(GlobStoreTest, RunningOutOfMemoryIsFatal) {
    for (int n = 1; n <= 3; ++n) {
        Make(kGlobScript, n, 1000, 1);
        GLOBSTUCK(kGlobScript, n);
    }
    EXPECT_EQ(FatalMessage([] { AllocateGlob(kGlobScript, 9, 2048); }),
              "OUT OF MEMORY(script 9)! total 4K need 2K free 1K");
}

// Globs of several types, some freed, then a full compaction: every directory
// address names a used heap block owned by that glob, holding its bytes.
TEST_F(GlobStoreTest, CompactionRewritesEveryDirectoryAddress) {
    Start(64 * 1024);
    struct Glob {
        int type, number, size;
    };
    std::vector<Glob> globs;
    int serial = 0;
    for (int type : {kGlobRoom, kGlobScript, kGlobCostume, kGlobArray, kGlobTemp})
        for (int n = 1; n < GlobCount(type); ++n) {
            int size = 40 + (serial * 37) % 300;
            Make(type, n, size, static_cast<uint8_t>(serial++));
            globs.push_back({type, n, size});
        }
    for (size_t i = 0; i < globs.size(); i += 3) NukeGlob(globs[i].type, globs[i].number);
    const int32_t freeBefore = HeapTotalFree();
    HeapCompactAll();
    EXPECT_EQ(HeapLargestFree(), freeBefore);
    for (size_t i = 0; i < globs.size(); ++i) {
        const Glob& g = globs[i];
        uint8_t* p = GetRawGlobAddr(g.type, g.number);
        if (i % 3 == 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        bool found = false;
        for (int k = 0; k < HeapBlockCount(); ++k) {
            const HeapBlock& b = GetHeapBlock(k);
            if (b.address != p) continue;
            found = b.state == kHeapBlockUsed && b.owner == HeapOwnerTag(g.type, g.number) && b.size == g.size;
        }
        EXPECT_TRUE(found) << GlobTypeName(g.type) << " " << g.number;
        EXPECT_EQ(std::memcmp(p, "GLOB", 4), 0);
        EXPECT_EQ(p[g.size - 1], static_cast<uint8_t>(i));
    }
}

TEST_F(GlobStoreTest, EveryAllocationMovesTheOthersInTheTestSetting) {
    SetCompactOnEveryAllocation(true);
    Make(kGlobArray, 1, 100, 0x11);
    uint8_t* before = GetRawGlobAddr(kGlobArray, 1);
    Make(kGlobArray, 2, 100, 0x22);
    uint8_t* after = GetRawGlobAddr(kGlobArray, 1);
    EXPECT_NE(after, before);
    EXPECT_EQ(after[99], 0x11);
    EXPECT_NE(before[99], 0x11);  // what a stale address now reads
}

TEST_F(GlobStoreTest, RestartKeepsBuffersAndTempGlobsTwoSixSeven) {
    for (int n = 1; n <= 7; ++n) Make(kGlobTemp, n, 10, 1);
    Make(kGlobBuffer, 4, 10, 1);
    Make(kGlobArray, 3, 10, 1);
    Make(kGlobRoom, 2, 10, 1);
    GLOBLOCKED(kGlobRoom, 2);
    GLOBLOCKED(kGlobTemp, 6);
    NukeNonDiskGlobs();
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(GetRawGlobAddr(kGlobTemp, n) != nullptr, n == 2 || n == 6 || n == 7) << "temp " << n;
    EXPECT_NE(GetRawGlobAddr(kGlobBuffer, 4), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, 3), nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobRoom, 2), nullptr);
    EXPECT_FALSE(ISGLOBLOCKED(kGlobRoom, 2));
    EXPECT_TRUE(ISGLOBLOCKED(kGlobTemp, 6));
}

// Before a saved game's globs come in: modified disk globs that are held
// and not stuck are freed, the rest stay as they are; dropping the non-disk
// globs also clears the mark of a modified entry that holds nothing.
TEST_F(GlobStoreTest, ALoadFreesHeldModifiedDiskGlobsAndUnmarksEmptyNonDiskOnes) {
    Make(kGlobRoom, 1, 10, 1);                           // held, modified: freed
    Make(kGlobRoom, 2, 10, 1);                           // held, modified, stuck: kept
    Make(kGlobRoom, 3, 10, 1);                           // held, not modified: kept
    Make(kGlobScript, 19, 10, 1);                        // held, modified, last entry: freed
    for (int n : {1, 2, 4}) GLOBMODIFIED(kGlobRoom, n);  // room 4 holds nothing
    GLOBMODIFIED(kGlobScript, 19);
    GLOBSTUCK(kGlobRoom, 2);
    GLOBMODIFIED(kGlobArray, 5);  // a non-disk entry that holds nothing
    NukeModifiedDiskGlobs();
    EXPECT_EQ(GetRawGlobAddr(kGlobRoom, 1), nullptr);
    EXPECT_FALSE(ISGLOBMODIFIED(kGlobRoom, 1));
    EXPECT_NE(GetRawGlobAddr(kGlobRoom, 2), nullptr);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobRoom, 2));
    EXPECT_NE(GetRawGlobAddr(kGlobRoom, 3), nullptr);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobRoom, 4));
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 19), nullptr);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobArray, 5));
    NukeNonDiskGlobs();
    EXPECT_FALSE(ISGLOBMODIFIED(kGlobArray, 5));
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobRoom, 4));
}

TEST_F(GlobStoreTest, RedirectedBufferGlobsKeepTheirBoundMemory) {
    uint8_t memory[128];
    EXPECT_EQ(AllocateRedirectGlob(kGlobBuffer, 3, 128, memory), memory);
    EXPECT_TRUE(IsGlobRedirected(kGlobBuffer, 3));
    EXPECT_EQ(GetGlobAddr(kGlobBuffer, 3), memory);
    NukeGlob(kGlobBuffer, 3);
    EXPECT_EQ(GetGlobAddr(kGlobBuffer, 3), memory);
    EXPECT_EQ(AllocateGlob(kGlobBuffer, 3, 100), memory);
    EXPECT_EQ(HeapTotalFree(), 4096);
    EXPECT_EQ(FatalMessage([] { AllocateGlob(kGlobBuffer, 3, 200); }),
              "AllocateGlob():Redirected glob size mismatch (128 < 200)!");
    EXPECT_EQ(FatalMessage([] { AllocateRedirectGlob(kGlobTemp, 1, 10, nullptr); }),
              "Unable to redirect glob (temp,1)");

    // Rebinding a row frees the memory it owned; a fifth binding finds no row.
    const int live = PM_liveCount();
    ASSERT_NE(AllocateRedirectGlob(kGlobBuffer, 4, 64, nullptr), nullptr);
    EXPECT_EQ(PM_liveCount(), live + 1);
    AllocateRedirectGlob(kGlobBuffer, 4, 64, memory);
    EXPECT_EQ(PM_liveCount(), live);
    AllocateRedirectGlob(kGlobBuffer, 5, 8, memory);
    AllocateRedirectGlob(kGlobBuffer, 6, 8, memory);
    EXPECT_EQ(FatalMessage([&] { AllocateRedirectGlob(kGlobBuffer, 7, 8, memory); }),
              "AllocateRedirectGlob():Out of handles!");
    InitRedirectGlobs();
    EXPECT_FALSE(IsGlobRedirected(kGlobBuffer, 3));
}

TEST_F(GlobStoreTest, GlobsMoveOffTheHeapAndBackWithTheirBytes) {
    Make(kGlobRoom, 3, 200, 0x77);
    GLOBMODIFIED(kGlobRoom, 3);
    MakeGlobOffHeap(kGlobRoom, 3, 1);
    uint8_t* off = GetRawGlobAddr(kGlobRoom, 3);
    EXPECT_FALSE(IsHeapAddress(off));
    EXPECT_TRUE(ISGLOBOFFHEAP(kGlobRoom, 3));
    EXPECT_EQ(off[199], 0x77);
    EXPECT_EQ(HeapTotalFree(), 4096);
    // Purges leave off-heap globs alone.
    SetGlobAge(kGlobRoom, 3, 127);
    GLOBUNMODIFIED(kGlobRoom, 3);
    EXPECT_EQ(PurgeGlobsByAge(43), 0);
    GLOBMODIFIED(kGlobRoom, 3);
    MakeGlobOffHeap(kGlobRoom, 3, 0);
    uint8_t* on = GetRawGlobAddr(kGlobRoom, 3);
    EXPECT_TRUE(IsHeapAddress(on));
    EXPECT_EQ(on[199], 0x77);
    EXPECT_FALSE(ISGLOBOFFHEAP(kGlobRoom, 3));
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobRoom, 3));

    // An absent glob only gets the bit: its next allocation is off the heap.
    MakeGlobOffHeap(kGlobTemp, 2, 1);
    EXPECT_FALSE(IsHeapAddress(AllocateGlob(kGlobTemp, 2, 5000)));
    EXPECT_EQ(GetGlobHeapSize(kGlobTemp, 2), 5000);
}

TEST_F(GlobStoreTest, FreeingAllUnusedGlobsSparesLockedStuckModifiedAndInUse) {
    for (int n = 1; n <= 6; ++n) Make(kGlobScript, n, 100, 1);
    GLOBLOCKED(kGlobScript, 2);
    GLOBSTUCK(kGlobScript, 3);
    GLOBMODIFIED(kGlobScript, 4);
    RunScriptInSlot(1, 5);
    FreeAllUnusedGlobs();
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(GetRawGlobAddr(kGlobScript, n) != nullptr, n >= 2 && n <= 5) << "script " << n;
    EXPECT_EQ(HeapLargestFree(), HeapTotalFree());
}

TEST_F(GlobStoreTest, InUseFollowsTheOwnersOfEachType) {
    Make(kGlobRoom, 2, 10, 1);
    EXPECT_FALSE(IsGlobInUse(kGlobRoom, 2));
    SetCurrentRoom(2);
    EXPECT_TRUE(IsGlobInUse(kGlobRoom, 2));
    EXPECT_FALSE(IsScriptInAnySlot(7));
    RunScriptInSlot(79, 7);
    EXPECT_TRUE(IsGlobInUse(kGlobScript, 7));
    MutableScriptSlot(79).state = 0;
    EXPECT_FALSE(IsGlobInUse(kGlobScript, 7));
    EXPECT_FALSE(IsGlobInUse(kGlobArray, 1));
    Make(kGlobArray, 1, 10, 1);
    EXPECT_TRUE(IsGlobInUse(kGlobArray, 1));
    EXPECT_FALSE(IsGlobInUse(kGlobRoomImage, 2));
    EXPECT_TRUE(IsGlobInUse(kGlobTemp, 9));
}

TEST_F(GlobStoreTest, ValidationRefusesDiskGlobsThatDoNotStartWithAnId) {
    Make(kGlobScript, 3, 16, 0);
    Make(kGlobTemp, 3, 16, 0);
    std::memcpy(GetRawGlobAddr(kGlobTemp, 3), "\x01\x02\x03\x04", 4);  // not a disk type: not checked
    ValidateGlobHeap();
    std::memcpy(GetRawGlobAddr(kGlobScript, 3), "SC\x01P", 4);
    EXPECT_EQ(FatalMessage([] { ValidateGlobHeap(); }), "Glob script number 3 failed ID check (0x50014353)");
    SetGlobQueued(kGlobScript, 3, true);  // still arriving: not checked
    ValidateGlobHeap();

    // A disk glob too small to hold an ID fails without being read past.
    AllocateGlob(kGlobSound, 2, 2);
    EXPECT_EQ(FatalMessage([] { ValidateGlobHeap(); }), "Glob sound number 2 failed ID check (0x00000000)");
}

TEST_F(GlobStoreTest, ArrayDataLiesBehindTheHeaderAndHandleBitsAreIgnored) {
    uint8_t* p = Make(kGlobArray, 5, 64, 0);
    EXPECT_EQ(GetArrayDataAddr(kGlobArray, 0x33539000 | 5), p + 28);
    EXPECT_EQ(GetArrayDataAddr(kGlobArray, 6), nullptr);
}

}  // namespace
