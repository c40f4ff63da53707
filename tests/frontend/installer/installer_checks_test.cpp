/*
 * Tests the installer's checks that run before or beside copying. It covers which file names may
 * be used, how the progress share is computed, how group sections are read from the options file
 * and bounded, and the profile key names. It also covers how one file, or all the required files,
 * count as installed while stale records are dropped, and how required and free space are
 * measured. Most tests build on InstallerWorkTest's disc, destination and default folders, writing
 * the options file and records through its helpers. The space test also swaps in a fake disk
 * query.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/installer/install_space.h"
#include "frontend/installer/file_copy.h"
#include "frontend/installer/component_groups.h"
#include "frontend/installer/installed_files.h"
#include "platform/disk_space.h"
#include "platform/profile_file.h"
#include "testkit/test_env.h"
#include "tests/frontend/installer/installer_work_fixture.h"

namespace installer_test {
namespace {

// A name is refused if it is empty or absolute, carries a drive or server prefix, or has an empty,
// "." or ".." component. A trailing separator also refuses it. Both slash kinds separate
// components, and "..name" passes because only a whole ".." component counts.
TEST(InstallerNamesTest, OnlyPlainRelativeNamesAreUsed) {
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {
        {"game.dat", true},
        {"data\\room.dat", true},
        {"data/sub/room.dat", true},
        {"..name", true},
        {"", false},
        {"..\\x", false},
        {"../x", false},
        {"\\x", false},
        {"/x", false},
        {"C:x", false},
        {"c:\\x", false},
        {"\\\\srv\\s\\x", false},
        {"a\\..\\..\\b", false},
        {"a\\.\\b", false},
        {"a\\\\b", false},
        {"a\\", false},
        {"..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installer::IsInstallableName(c.name), c.usable) << c.name;
        if (!c.usable) continue;
        // A usable name stays inside any folder it is joined to.
        std::string joined;
        // Each usable name is joined to a folder to check it never leaves that folder; rfind with
        // position 0 tests that the result starts with the folder and a backslash.
        ASSERT_TRUE(frontend::JoinPath(joined, "C:\\Games\\dest", frontend::WindowsText(c.name))) << c.name;
        EXPECT_EQ(joined.rfind("C:\\Games\\dest\\", 0), 0u) << joined;
    }
}

// Position is the floor of done as a percentage of total, clamped to 100. For example, 9 of 1000
// gives 0 and 10 of 1000 gives 1. A zero total counts as complete.
TEST(CopyProgressTest, PositionIsAShareOfTheTotal) {
    struct Case {
        uint64_t total, done;
        int position;
    } cases[] = {
        {0, 0, 100},     {1000, 0, 0},      {1000, 9, 0},      {1000, 10, 1},
        {1000, 999, 99}, {1000, 1000, 100}, {1000, 5000, 100}, {UINT64_MAX, UINT64_MAX / 2, 49},
    };
    // The last case, half of UINT64_MAX, must give 49, so the share has to be computed without the
    // hundredfold product wrapping in 64 bits.
    for (const Case& c : cases) {
        installer::CopyProgress progress;
        progress.SetTotal(c.total);
        // SetTotal leaves done at zero, as checked before done is set by hand.
        EXPECT_EQ(progress.done, 0u);
        progress.done = c.done;
        EXPECT_EQ(progress.Position(), c.position) << c.total << " " << c.done;
    }
}

// A group is checked when each of its files is installed. Data stays unchecked because b.dat is
// stale, and the empty group counts as checked. Required groups get a " (required)" suffix and a
// fixed, disabled check.
TEST_F(InstallerWorkTest, GroupsAreReadWithTheirChecks) {
    WriteFile(disc + "/core.dat", "core");
    WriteFile(disc + "/data/a.dat", "aaaa");
    WriteFile(disc + "/data/b.dat", "bbbb");
    WriteFile(disc + "/movie.dat", "movie");
    WriteOptions({{"Core", {{"core.dat", "CoreFile"}}}},
                 {{"Data", {{"data\\a.dat", "AFile"}, {"data/b.dat", "BFile"}}},
                  {"Movies", {{"movie.dat", "MovieFile"}}},
                  {"Empty", {}}});
    // core.dat: missing everywhere. a.dat: recorded and current. b.dat:
    // recorded and stale. movie.dat: unrecorded, current in the default folder.
    WriteFile(dest + "/data/a.dat", "aaaa");
    // kOtherTime differs from the disc file's time, which is what makes this copy stale.
    WriteFile(dest + "/data/b.dat", "bbbb", kOtherTime);
    WriteFile(defaults + "/movie.dat", "movie");
    PutRecord("AFile", destWin + "data\\a.dat");
    PutRecord("BFile", destWin + "data\\b.dat");

    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    EXPECT_EQ(context.defaultInstallDir, defaultsWin);
    // Reading the groups also repairs records: a stale record is removed, and a current copy found
    // in the default folder is recorded there.
    EXPECT_EQ(installer::ReadComponentGroups(context), 1);
    struct Expected {
        const char* name;
        const char* description;
        bool required, checked, checkEnabled;
        size_t files;
    } expected[] = {
        {"Core (required)", "about Core", true, true, false, 1},
        {"Data", "about Data", false, false, true, 2},
        {"Movies", "about Movies", false, true, true, 1},
        {"Empty", "about Empty", false, true, true, 0},
    };
    ASSERT_EQ(context.groups.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const installer::ComponentGroup& g = context.groups[i];
        EXPECT_EQ(g.name, expected[i].name);
        EXPECT_EQ(g.description, expected[i].description);
        EXPECT_EQ(g.required, expected[i].required) << g.name;
        EXPECT_EQ(g.checked, expected[i].checked) << g.name;
        EXPECT_EQ(g.checkEnabled, expected[i].checkEnabled) << g.name;
        EXPECT_EQ(g.files.size(), expected[i].files) << g.name;
    }
    EXPECT_EQ(context.optionalGroupCount, 3);
    // A name written with a forward slash is stored with a backslash.
    EXPECT_EQ(context.groups[1].files[1].name, "data\\b.dat");
    EXPECT_EQ(context.groups[1].files[1].key, "BFile");
    EXPECT_EQ(Record("CoreFile"), "<none>");
    EXPECT_EQ(Record("AFile"), destWin + "data\\a.dat");
    EXPECT_EQ(Record("BFile"), "<none>");
    EXPECT_EQ(Record("MovieFile"), defaultsWin + "movie.dat");
}

// Keys are "PC-Group", the group number, optionally "File" and the file number, then the field.
// The largest int values appear in full.
TEST(GroupKeysTest, KeysNameTheGroupAndTheFile) {
    struct Case {
        std::string key;
        const char* expected;
    } cases[] = {
        {frontend::GroupCountKey(), "PC-GroupCount"},
        {frontend::GroupKey(1, "Name"), "PC-Group1Name"},
        {frontend::GroupKey(4096, "FileCount"), "PC-Group4096FileCount"},
        {frontend::GroupFileKey(12, 4096, "Key"), "PC-Group12File4096Key"},
        {frontend::GroupFileKey(2147483647, 2147483647, "FileCount"),
         "PC-Group2147483647File2147483647FileCount"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.key, c.expected);
}

// Many-digit numbers, keys in any case, and every file of a section up to
// the bound over all its groups; one more file, one more group or a huge
// count refuses the section, naming it and the count.
TEST_F(InstallerWorkTest, ASectionIsReadInFullOrRefused) {
    // The first and the last files of the big group are named; the ones
    // between are read all the same, with empty names.
    std::ostringstream files;
    // Only the files numbered 1, 4096, 4097 and 99990 of group 12 are named, with keys and names
    // in mixed case, so the test shows that files past 4096 are read and that key case does not
    // matter.
    for (int j : {1, 4096, 4097, installer::kMaxCount - 10})
        files << "pc-group12file" << j << "name=d/f" << j << "\nPC-Group12File" << j << "KEY=K" << j << "\n";
    // Each read rewrites game.inf and calls ForgetProfileFiles before building a fresh context, so
    // each case's counts are the ones read.
    const auto read = [&](const std::string& counts, std::string* refusal) {
        WriteFile(disc + "/game.inf", "[optional]\npc-group12name=Big\n" + counts + files.str());
        platform::ForgetProfileFiles();
        installer::InstallerContext context;
        EXPECT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
        int count = 0;
        return installer::ReadGroupSection(context, installer::kOptionalSection, &count, refusal);
    };
    std::string refusal;
    const std::vector<installer::ComponentGroup> groups =
        read("pc-groupcount=12\nPC-GROUP3FILECOUNT=10\npc-group12filecount=99990\n", &refusal);
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(groups.size(), 12u);
    EXPECT_EQ(groups[2].files.size(), 10u);
    EXPECT_EQ(groups[2].files[9].name, "");
    const installer::ComponentGroup& big = groups[11];
    EXPECT_EQ(big.name, "Big");
    ASSERT_EQ(big.files.size(), static_cast<size_t>(installer::kMaxCount - 10));
    EXPECT_EQ(big.files[0].name, "d\\f1");
    EXPECT_EQ(big.files[4095].name, "d\\f4096");
    EXPECT_EQ(big.files[4096].name, "d\\f4097");
    EXPECT_EQ(big.files[4097].name, "");
    EXPECT_EQ(big.files.back().name, "d\\f99990");
    EXPECT_EQ(big.files.back().key, "K99990");

    const std::string options = Win(disc) + "\\game.inf";
    struct Case {
        const char* counts;
        std::string refusal;
    } cases[] = {
        {"pc-groupcount=12\nPC-GROUP3FILECOUNT=11\npc-group12filecount=99990\n",
         "Unable to install: section [Optional] of " + options + " lists 100001 files, more than 100000"},
        {"pc-groupcount=100001\n",
         "Unable to install: section [Optional] of " + options + " lists 100001 groups, more than 100000"},
        {"pc-groupcount=2\npc-group1filecount=2147483647\npc-group2filecount=2147483647\n",
         "Unable to install: section [Optional] of " + options + " lists 4294967294 files, more than 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        refusal.clear();
        // A refused section yields no groups at all.
        EXPECT_TRUE(read(c.counts, &refusal).empty());
        EXPECT_EQ(refusal, c.refusal);
    }
}

// CheckInstalledFile gives 1 for a copy with the disc file's time, at the recorded place or, when
// there is no record, in the default folder, which then becomes the record. A stale or missing
// copy gives 0 and removes the record.
TEST_F(InstallerWorkTest, CheckingOneFile) {
    WriteFile(disc + "/f.dat", "disc");
    WriteOptions({}, {});
    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    struct Case {
        const char* what;
        std::string record;  // "" = none
        std::string copyAt;  // host path of a copy, "" = none
        int64_t copyTime;
        int result;
        std::string recordAfter;
    } cases[] = {
        {"recorded and current", destWin + "f.dat", dest + "/f.dat", kDiscTime, 1, destWin + "f.dat"},
        {"recorded and stale", destWin + "f.dat", dest + "/f.dat", kOtherTime, 0, "<none>"},
        {"recorded and missing", destWin + "f.dat", "", 0, 0, "<none>"},
        {"adopted from the default folder", "", defaults + "/f.dat", kDiscTime, 1, defaultsWin + "f.dat"},
        {"different in the default folder", "", defaults + "/f.dat", kOtherTime, 0, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dest + "/f.dat");
        fs::remove(defaults + "/f.dat");
        // Removing the settings file clears all records between cases.
        fs::remove(testkit::SettingsFilePath());
        if (!c.copyAt.empty()) WriteFile(c.copyAt, "disc", c.copyTime);
        if (!c.record.empty()) PutRecord("Key", c.record);
        EXPECT_EQ(installer::CheckInstalledFile(context, "f.dat", "Key"), c.result);
        EXPECT_EQ(Record("Key"), c.recordAfter);
    }
    // A name that climbs out is not installed and writes nothing, even
    // with a current copy where it points.
    WriteFile(root + "/f.dat", "disc");
    // These copies sit where a climbing name could resolve from the destination or the default
    // folder. They show that refusal comes from the name alone and is not caused by a missing
    // file.
    WriteFile(defaults + "/../f.dat", "disc");
    fs::remove(testkit::SettingsFilePath());
    EXPECT_EQ(installer::CheckInstalledFile(context, "..\\Disc\\f.dat", "Key"), 0);
    EXPECT_EQ(Record("Key"), "<none>");
}

// Only required files decide the result. Optional files are still checked, and a stale optional
// record is removed without changing the answer.
TEST_F(InstallerWorkTest, RequiredFilesDecideOptionalRecordsAreRepaired) {
    WriteFile(disc + "/req.dat", "r");
    WriteFile(disc + "/opt.dat", "o");
    WriteOptions({{"Core", {{"req.dat", "Req"}}}}, {{"Extra", {{"opt.dat", "Opt"}}}});
    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    // The optional copy is stale: its record goes, the answer stays 1.
    WriteFile(dest + "/req.dat", "r");
    WriteFile(dest + "/opt.dat", "o", kOtherTime);
    PutRecord("Req", destWin + "req.dat");
    PutRecord("Opt", destWin + "opt.dat");
    EXPECT_EQ(installer::CheckRequiredInstalled(context), 1);
    EXPECT_EQ(Record("Opt"), "<none>");
    // A stale required copy fails.
    WriteFile(dest + "/req.dat", "r", kOtherTime);
    EXPECT_EQ(installer::CheckRequiredInstalled(context), 0);
    EXPECT_EQ(Record("Req"), "<none>");
    // Without required groups the game counts as installed.
    WriteOptions({}, {{"Extra", {{"opt.dat", "Opt"}}}});
    EXPECT_EQ(installer::CheckRequiredInstalled(context), 1);
}

// The disk queries of the space tests: facts for every path, and the paths
// asked about.
platform::DiskFacts g_facts;
// Each host path the fake query receives is appended here, so a case can see which folder was
// measured or that none was.
std::vector<std::string> g_asked;
bool FakeDiskQuery(const std::string& hostPath, platform::DiskFacts* facts) {
    g_asked.push_back(hostPath);
    *facts = g_facts;
    return true;
}

TEST_F(InstallerWorkTest, SpaceRequiredAndFree) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } texts[] = {{0, "0.0"},       {52428, "0.0"},   {52429, "0.1"},
                 {1048576, "1.0"}, {1572864, "1.5"}, {uint64_t{5} << 40, "5242880.0"}};
    // Megabytes are 1048576 bytes, shown with one decimal rounded at the half. For example, 52428
    // bytes is just under 0.05 and shows as 0.0, while 52429 shows as 0.1.
    for (const Case& c : texts) EXPECT_EQ(installer::MegabytesText(c.bytes), c.text) << c.bytes;

    WriteFile(disc + "/a.dat", std::string(1048576, 'a'));
    WriteFile(disc + "/b.dat", std::string(524288, 'b'));
    WriteOptions({{"Core", {{"a.dat", "A"}, {"missing.dat", "M"}}}}, {{"Extra", {{"b.dat", "B"}}}});
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    installer::ComputeRequiredSpace(context, view);
    // Only files of checked groups that exist on the disc count, so missing.dat adds nothing.
    // Checking Extra adds 524288 bytes, giving 1572864, and each call posts a "required" event.
    EXPECT_EQ(context.requiredSpace, 1048576u);
    context.groups[1].checked = true;
    installer::ComputeRequiredSpace(context, view);
    EXPECT_EQ(context.requiredSpace, 1572864u);
    EXPECT_EQ(view.events, (std::vector<std::string>{"required 1.0", "required 1.5"}));

    // SetDiskQuery returns the hook it replaces, which is restored after the cases.
    const platform::DiskQuery previous = platform::SetDiskQuery(FakeDiskQuery);
    struct Space {
        int64_t type;
        std::string destination;
        uint64_t free;
        std::string asked;  // host folder measured, "" = none
    } spaces[] = {
        // Blocks x block size, in 64 bits.
        {0xEF53, destWin, uint64_t{3} << 32 << 12, dest},
        // A destination still to be made is measured where it would be made.
        {0xEF53, destWin + "new\\deeper\\", uint64_t{3} << 32 << 12, dest},
        // A network file system always looks full.
        {platform::kNfsType, destWin, 0, dest},
        {0xEF53, "nowhere-at-all\\x\\", 0, ""},
    };
    for (const Space& s : spaces) {
        SCOPED_TRACE(s.destination);
        // With 3<<32 blocks of 4096 bytes, the product 3<<44 only fits in 64 bits.
        g_facts = {uint64_t{3} << 32, 4096, s.type};
        g_asked.clear();
        view.events.clear();
        // A destination that does not exist yet is measured at its nearest existing folder. A
        // network file system reports zero. A path that cannot be resolved gives zero without any
        // query, and every case posts one "free" event.
        installer::ComputeFreeSpace(context, s.destination, view);
        EXPECT_EQ(context.freeSpace, s.free);
        EXPECT_EQ(view.events, std::vector<std::string>{"free " + installer::MegabytesText(s.free)});
        if (!s.asked.empty()) ASSERT_FALSE(g_asked.empty());
        if (!s.asked.empty()) EXPECT_EQ(fs::path(g_asked.back()), fs::path(s.asked));
        if (s.asked.empty()) EXPECT_TRUE(g_asked.empty());
    }
    platform::SetDiskQuery(previous);
}

}  // namespace
}  // namespace installer_test
