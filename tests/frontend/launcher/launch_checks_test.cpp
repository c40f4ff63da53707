/*
 * Tests the launcher's checks before a game runs. These cover the paths derived from the program
 * and its options file, the checks that keep or drop recorded installed files, the rule that other
 * files must lie below the resource path, and IsInstalled over all listed files. InstallCheckTest
 * builds a disc, a drive C: mapped through BRELT_DRIVES and a settings file in a fresh temporary
 * tree. FakeSystem scripts each answer the DirectX probe gets and counts what it loads and
 * creates, so the tests can check the version, the platform and that everything was released. The
 * last tests cover when setup may be skipped, including on the real host.
 */
#include "frontend/launcher/launch_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "frontend/common/host_paths.h"
#include "frontend/common/settings_access.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using launcher::LauncherPaths;

// A disc at <root>/disc holding sample.exe and its options file, drive C: at
// <root>/drives/c (the default install folder C:\ZVGames\sample\ on it), and
// the settings file at <root>/zvgames.ini.
class InstallCheckTest : public testing::Test {
protected:
    // drives/c must exist for C: to resolve. paths is computed before any options file exists, so
    // its default install folder is C:\ZVGames\sample\.
    void SetUp() override {
        root = testkit::MakeTempDir("install_check");
        drives = root + "/drives";
        fs::create_directories(drives + "/c");
        fs::create_directories(root + "/disc");
        setenv("BRELT_DRIVES", drives.c_str(), 1);
        paths = launcher::MakeLauncherPaths(frontend::WindowsText(root + "/disc/sample.exe"),
                                            frontend::WindowsText(root + "/zvgames.ini"));
    }
    void TearDown() override { unsetenv("BRELT_DRIVES"); }

    // Options writes sample.inf beside the program, and Settings replaces the whole settings file;
    // each case rewrites what it needs.
    void Options(const std::string& text) const { std::ofstream(root + "/disc/sample.inf") << text; }
    void Settings(const std::string& text) const { std::ofstream(root + "/zvgames.ini") << text; }
    // A file with its last-write time.
    static void File(const std::string& hostPath, time_t seconds) {
        fs::create_directories(fs::path(hostPath).parent_path());
        std::ofstream(hostPath) << "data";
        // Both times are set to whole seconds with no nanoseconds; the check tests compare only
        // these last-write times.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
    }
    std::optional<std::string> Record(const std::string& key) const {
        const std::string none = "<none>";
        std::string value = frontend::GetProfileText(paths.settingsFile, "sample", key, none, 1023);
        if (value == none) return std::nullopt;
        return value;
    }
    std::string Installed(const std::string& rel) const { return drives + "/c/ZVGames/sample/" + rel; }

    std::string root, drives;
    LauncherPaths paths;
};

// The program folder has no trailing backslash and the base name drops the extension. A DefaultDir
// written with forward slashes comes back with backslashes and a trailing backslash.
TEST_F(InstallCheckTest, PathsComeFromTheProgramAndItsOptions) {
    EXPECT_EQ(paths.programFolder, frontend::WindowsText(root + "/disc"));
    EXPECT_EQ(paths.baseName, "sample");
    EXPECT_EQ(paths.optionsFile, frontend::WindowsText(root + "/disc/sample.inf"));
    EXPECT_EQ(paths.defaultInstallDir, "C:\\ZVGames\\sample\\");
    Options("[General]\nDefaultDir=D:/Games/Sample\n");
    EXPECT_EQ(launcher::MakeLauncherPaths(paths.programPath, paths.settingsFile).defaultInstallDir,
              "D:\\Games\\Sample\\");
    // The options file comes from cutting the program path at its last dot, even when that dot
    // lies in a folder name.
    EXPECT_EQ(launcher::MakeLauncherPaths("C:\\my.disc\\run", paths.settingsFile).optionsFile, "C:\\my.inf");
}

// A recorded copy passes only when its last-write time matches the disc file's. A mismatch or a
// missing copy removes both the key and GameResourcePath, even when the default folder holds a
// matching copy. An unrecorded file whose default-folder copy matches is adopted: its key and
// GameResourcePath are set to that copy and its folder. Any other unrecorded case fails and leaves
// GameResourcePath alone.
TEST_F(InstallCheckTest, RecordedFilesAreCheckedAndStaleRecordsRemoved) {
    const std::string key = "Sample.a32";
    const std::string recordedCopy = frontend::WindowsText(root + "/hd/game/sample.a32");
    struct Case {
        const char* what;
        std::optional<time_t> installedTime;  // the recorded copy's, none: no copy
        bool recorded;
        std::optional<time_t> defaultCopyTime;  // an unrecorded copy in the default folder
        bool passes;
        std::optional<std::string> keyAfter;
        std::optional<std::string> resourcePathAfter;
    } cases[] = {
        {"recorded, same time", 1000, true, std::nullopt, true, recordedCopy, "D:\\kept\\"},
        {"recorded, other time", 999, true, std::nullopt, false, std::nullopt, std::nullopt},
        {"recorded, copy gone", std::nullopt, true, 1000, false, std::nullopt, std::nullopt},
        {"unrecorded, same time in default folder", std::nullopt, false, 1000, true,
         "C:\\ZVGames\\sample\\data\\sample.a32", "C:\\ZVGames\\sample\\data\\"},
        {"unrecorded, other time in default folder", std::nullopt, false, 1001, false, std::nullopt, "D:\\kept\\"},
        {"unrecorded, nothing in default folder", std::nullopt, false, std::nullopt, false, std::nullopt,
         "D:\\kept\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from scratch: copies are cleared, the disc file is rewritten at time
        // 1000 and the settings file is replaced.
        fs::remove_all(root + "/hd");
        fs::remove_all(drives + "/c/ZVGames");
        File(root + "/disc/data/sample.a32", 1000);
        if (c.installedTime) File(root + "/hd/game/sample.a32", *c.installedTime);
        if (c.defaultCopyTime) File(Installed("data/sample.a32"), *c.defaultCopyTime);
        Settings("[sample]\nGameResourcePath=D:\\kept\\\nOther=1\n" +
                 (c.recorded ? key + "=" + recordedCopy + "\n" : std::string()));
        EXPECT_EQ(launcher::CheckRecordedFile(paths, "data\\sample.a32", key), c.passes);
        EXPECT_EQ(Record(key), c.keyAfter);
        EXPECT_EQ(Record("GameResourcePath"), c.resourcePathAfter);
        EXPECT_EQ(Record("Other"), "1");
        // Only records change: every file stays where it was.
        EXPECT_TRUE(fs::exists(root + "/disc/data/sample.a32"));
        EXPECT_EQ(fs::exists(root + "/hd/game/sample.a32"), c.installedTime.has_value());
        EXPECT_EQ(fs::exists(Installed("data/sample.a32")), c.defaultCopyTime.has_value());
    }
}

// Names are taken relative to GameResourcePath, ignoring case and a leading backslash. Absolute
// names fail even when they point at the same file, and any failure removes GameResourcePath.
TEST_F(InstallCheckTest, OtherFilesMustLieBelowTheResourcePath) {
    File(root + "/hd/game/movie.smk", 5);
    const std::string resourcePath = frontend::WindowsText(root + "/hd/game") + "\\";
    struct Case {
        std::string name;
        bool passes;
    } cases[] = {
        {"movie.smk", true},
        {"\\MOVIE.SMK", true},
        {"missing.smk", false},
        // Names that would leave the folder name some other file.
        {frontend::WindowsText(root + "/hd/game/movie.smk"), false},
        {"C:\\movie.smk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are rewritten each case because a failure removes the record.
        Settings("[sample]\nGameResourcePath=" + resourcePath + "\n");
        EXPECT_EQ(launcher::CheckOtherFile(paths, c.name), c.passes);
        EXPECT_EQ(Record("GameResourcePath"), c.passes ? std::optional(resourcePath) : std::nullopt);
    }
}

// Every required file goes through the recorded-file check, which stops at the first failure, and
// then each OtherInstalledFile entry must pass the other-file check. Take "other file missing": A
// and B are adopted from the default folder, then c.dat is missing, so GameResourcePath is removed
// while A stays.
TEST_F(InstallCheckTest, InstalledWhenEveryListedFilePasses) {
    File(root + "/disc/a.dat", 10);
    File(root + "/disc/b.dat", 20);
    // The installed copies carry the disc files' times (10 and 20), so unrecorded files can be
    // adopted. In "stops at the first failure", A points at b.dat with time 20 against 10, so it
    // fails.
    File(Installed("a.dat"), 10);
    File(Installed("b.dat"), 20);
    const std::string groupOfTwo =
        "PC-GroupCount=1\nPC-Group1FileCount=2\nPC-Group1File1Name=a.dat\nPC-Group1File1Key=A\n"
        "PC-Group1File2Name=b.dat\nPC-Group1File2Key=B\n";
    struct Case {
        const char* what;
        std::string required;
        std::string settings;
        bool installed;
        std::map<std::string, std::optional<std::string>> after;
    } cases[] = {
        {"no groups, no other files", "", "", true, {{"A", std::nullopt}, {"GameResourcePath", std::nullopt}}},
        {"both adopted", groupOfTwo, "", true,
         {{"A", "C:\\ZVGames\\sample\\a.dat"}, {"B", "C:\\ZVGames\\sample\\b.dat"},
          {"GameResourcePath", "C:\\ZVGames\\sample\\"}}},
        // The first file fails: the second is not looked at, so not adopted.
        {"stops at the first failure", groupOfTwo, "A=C:\\ZVGames\\sample\\b.dat\n", false,
         {{"A", std::nullopt}, {"B", std::nullopt}, {"GameResourcePath", std::nullopt}}},
        {"other file present", groupOfTwo + "OtherInstalledFileCount=1\nOtherInstalledFile1=b.dat\n", "", true,
         {{"GameResourcePath", "C:\\ZVGames\\sample\\"}}},
        {"other file missing", groupOfTwo + "OtherInstalledFileCount=2\nOtherInstalledFile1=b.dat\n"
                                            "OtherInstalledFile2=c.dat\n",
         "", false, {{"A", "C:\\ZVGames\\sample\\a.dat"}, {"GameResourcePath", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options("[Required]\n" + c.required);
        Settings("[sample]\n" + c.settings);
        EXPECT_EQ(launcher::IsInstalled(paths), c.installed);
        // Only the keys a case lists are checked; others may hold anything.
        for (const auto& [key, value] : c.after) EXPECT_EQ(Record(key), value) << key;
    }
}

// A system as the probe sees it, and what the probe asked of it.
struct FakeSystem : launcher::DirectXSystem {
    // The answers the fake system gives: the version call's result and values, which libraries
    // load and which entries they export, whether DirectDraw is created, which interfaces it
    // offers, and whether the cooperative level and primary surface succeed.
    bool versionReadable = true;
    Platform platform = kWindows9x;
    int major = 4;
    std::vector<std::string> libraries;  // "DDRAW.DLL", "DINPUT.DLL"
    std::vector<std::string> entries;    // "DirectDrawCreate", "DirectInputCreateA"
    bool createOk = true;
    std::vector<Interface> interfaces;
    bool coopOk = true;
    bool surfaceOk = true;

    // What the probe did. notes gathers debug output, and calls holds only the version and load
    // calls. libraryHolds counts DDRAW.DLL loads minus frees, and objects counts DirectDraw
    // objects created minus released.
    std::string notes;
    std::vector<std::string> calls;
    int libraryHolds = 0;
    int objects = 0;

    static bool Has(const std::vector<std::string>& list, std::string_view name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    }
    // The platform and major version are written even when the version is unreadable, so the probe
    // must use the return value to ignore them.
    bool GetVersion(Platform* p, int* m) override {
        calls.push_back("version");
        *p = platform;
        *m = major;
        return versionReadable;
    }
    bool LoadLibrary(std::string_view name) override {
        calls.push_back("load " + std::string(name));
        const bool ok = Has(libraries, name);
        // Only successful loads of DDRAW.DLL are counted; DINPUT.DLL loads are not balanced
        // against frees.
        libraryHolds += ok && name == "DDRAW.DLL";
        return ok;
    }
    // The library name is ignored: an entry counts as present whichever library is asked.
    bool HasEntry(std::string_view, std::string_view entry) override { return Has(entries, entry); }
    void FreeLibrary(std::string_view name) override { libraryHolds -= name == "DDRAW.DLL"; }
    bool CreateDirectDraw() override {
        objects += createOk;
        return createOk;
    }
    bool QueryInterface(Interface which) override {
        return std::find(interfaces.begin(), interfaces.end(), which) != interfaces.end();
    }
    bool SetCooperativeLevelNormal() override { return coopOk; }
    bool CreatePrimarySurface() override { return surfaceOk; }
    void ReleaseDirectDraw() override { --objects; }
    void DebugOutput(std::string_view text) override { notes += text; }
};

// The version is 0x100 with DirectDraw 1 only and 0x200 with DirectDraw 2 or NT 4. It is 0x300
// once DirectInput loads with its entry, 0x500 with surface 3 and 0x600 with surface 4. A failed
// cooperative level or primary surface gives 0. The platform is 1 for 9x, 2 for NT and 0
// otherwise, and an unreadable version or NT 3 stops with both 0 and no notes.
TEST(DirectXProbeTest, StepsGiveVersionAndPlatform) {
    using S = launcher::DirectXSystem;
    const std::vector<std::string> both = {"DDRAW.DLL", "DINPUT.DLL"};
    const std::vector<std::string> entries = {"DirectDrawCreate", "DirectInputCreateA"};
    struct Case {
        const char* what;
        std::function<void(FakeSystem&)> setUp;
        int version;
        int platform;
        std::string notes;
    } cases[] = {
        {"version unreadable", [](FakeSystem& s) { s.versionReadable = false; }, 0, 0, ""},
        {"NT 3", [](FakeSystem& s) { s.platform = S::kWindowsNt, s.major = 3; }, 0, 0, ""},
        {"NT 4 without DirectInput", [](FakeSystem& s) { s.platform = S::kWindowsNt; }, 0x200, 2,
         "Couldn't LoadLibrary DInput\r\n"},
        {"NT 4, DirectInput without its entry",
         [](FakeSystem& s) { s.platform = S::kWindowsNt, s.libraries = {"DINPUT.DLL"}; }, 0x200, 2,
         "Couldn't GetProcAddress DInputCreate\r\n"},
        {"NT 4 with DirectInput",
         [&](FakeSystem& s) { s.platform = S::kWindowsNt, s.libraries = both, s.entries = entries; }, 0x300, 2, ""},
        {"95 without DirectDraw", [](FakeSystem&) {}, 0, 1, ""},
        {"95, DirectDraw without its entry", [&](FakeSystem& s) { s.libraries = both; }, 0, 1,
         "Couldn't LoadLibrary DDraw\r\n"},
        {"95, no DirectDraw object",
         [&](FakeSystem& s) { s.libraries = both, s.entries = entries, s.createOk = false; }, 0, 1,
         "Couldn't create DDraw\r\n"},
        {"95, DirectDraw 1 only", [&](FakeSystem& s) { s.libraries = both, s.entries = entries; }, 0x100, 1,
         "Couldn't QI DDraw2\r\n"},
        {"95, DirectDraw 2 without DirectInput",
         [&](FakeSystem& s) {
             s.libraries = {"DDRAW.DLL"}, s.entries = entries, s.interfaces = {S::kDirectDraw2};
         },
         0x200, 1, "Couldn't LoadLibrary DInput\r\n"},
        {"95, cooperative level refused",
         [&](FakeSystem& s) {
             s.libraries = both, s.entries = entries, s.interfaces = {S::kDirectDraw2}, s.coopOk = false;
         },
         0, 1, "Couldn't Set coop level\r\n"},
        {"95, no primary surface",
         [&](FakeSystem& s) {
             s.libraries = both, s.entries = entries, s.interfaces = {S::kDirectDraw2}, s.surfaceOk = false;
         },
         0, 1, "Couldn't CreateSurface\r\n"},
        {"95, DirectX 3", [&](FakeSystem& s) { s.libraries = both, s.entries = entries, s.interfaces = {S::kDirectDraw2}; },
         0x300, 1, ""},
        {"95, DirectX 5",
         [&](FakeSystem& s) {
             s.libraries = both, s.entries = entries, s.interfaces = {S::kDirectDraw2, S::kDirectDrawSurface3};
         },
         0x500, 1, ""},
        {"NT 5, DirectX 6",
         [&](FakeSystem& s) {
             s.platform = S::kWindowsNt, s.major = 5, s.libraries = both, s.entries = entries,
             s.interfaces = {S::kDirectDraw2, S::kDirectDrawSurface3, S::kDirectDrawSurface4};
         },
         0x600, 2, ""},
        {"another platform, DirectX 6",
         [&](FakeSystem& s) {
             s.platform = S::kOtherPlatform, s.libraries = both, s.entries = entries,
             s.interfaces = {S::kDirectDraw2, S::kDirectDrawSurface3, S::kDirectDrawSurface4};
         },
         0x600, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        c.setUp(system);
        // Both outputs start at -1 so the test shows the probe writes them even when it fails.
        int version = -1, platform = -1;
        launcher::ProbeDirectXVersion(system, &version, &platform);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(platform, c.platform);
        EXPECT_EQ(system.notes, c.notes);
        // Whatever the probe took it gave back.
        EXPECT_EQ(system.libraryHolds, 0);
        EXPECT_EQ(system.objects, 0);
    }
}

// Any nonzero SetupHasBeenRun skips setup without probing. Otherwise the probe runs, and setup is
// skipped unless the system is 9x with DirectDraw 1 only (version 0x100). With DirectDraw 2 the
// version is 0x300, and NT is skipped whatever its version.
TEST_F(InstallCheckTest, SetupIsSkippedUnlessAnOldDirectXRunsOnWindows95) {
    using S = launcher::DirectXSystem;
    struct Case {
        const char* what;
        std::string settings;
        S::Platform platform;
        bool directDraw2;
        bool skip;
        bool probed;
    } cases[] = {
        {"95 after setup", "SetupHasBeenRun=1", S::kWindows9x, false, true, false},
        {"95 after setup, any number", "SetupHasBeenRun=-3", S::kWindows9x, false, true, false},
        {"95 with DirectX 1", "SetupHasBeenRun=0", S::kWindows9x, false, false, true},
        {"95 with DirectX 3", "", S::kWindows9x, true, true, true},
        {"NT with DirectX 1", "", S::kWindowsNt, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings("[sample]\n" + c.settings + "\n");
        FakeSystem system;
        system.platform = c.platform;
        system.major = 5;
        system.libraries = {"DDRAW.DLL", "DINPUT.DLL"};
        system.entries = {"DirectDrawCreate", "DirectInputCreateA"};
        // With both libraries and entries present, DirectDraw 2 makes the difference between
        // version 0x300 and 0x100.
        system.interfaces = c.directDraw2 ? std::vector{S::kDirectDraw2} : std::vector<S::Interface>{};
        EXPECT_EQ(launcher::CanSkipSetup(paths, system), c.skip);
        // An empty calls list means the probe never ran.
        EXPECT_EQ(!system.calls.empty(), c.probed);
    }
}

// The real host reports version 0 and platform 0, so setup is skipped even though the settings
// have no SetupHasBeenRun.
TEST_F(InstallCheckTest, ThisSystemHasNoDirectXAndSkipsSetup) {
    int version = -1, platform = -1;
    launcher::ProbeDirectXVersion(launcher::HostDirectXSystem(), &version, &platform);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(platform, 0);
    Settings("[sample]\n");
    EXPECT_TRUE(launcher::CanSkipSetup(paths, launcher::HostDirectXSystem()));
}

}  // namespace
