/*
 * Decides whether the disc's game is installed and current, and probes DirectX to decide whether
 * setup may be skipped. IsInstalled reads the options file once, checks each [Required] group file
 * with CheckRecordedFile, then each OtherInstalledFile entry with CheckOtherFile, and stops at the
 * first failure. Each check can change GameResourcePath: it is deleted on a stale or missing
 * resource, and set on adoption. ProbeDirectXVersion goes through an abstract DirectXSystem step
 * by step, raising the version as each step succeeds. HostSystem reports no libraries, so on this
 * host the probe always gives version 0.
 */
#include "frontend/launcher/launch_checks.h"

#include <cstdio>
#include <string>

#include "frontend/common/group_list.h"
#include "frontend/common/installed_copy.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "platform/os_version.h"

namespace launcher {
namespace {

constexpr std::string_view kRequired = "Required";
constexpr std::string_view kOther = "OtherInstalledFile";
// The lengths the names and keys of [Required] are read with.
constexpr frontend::GroupTextLengths kGroupTextLengths{frontend::kOptionTextLength, frontend::kPathTextLength, 255};

// The [Required] keys, from one reading of the options file for the whole
// check: the disc's file does not change under it.
int RequiredNumber(const frontend::ProfileReader& options, const std::string& key) {
    // A missing key reads as 0, so an absent OtherInstalledFileCount means no other files.
    return options.Number(kRequired, key, 0);
}

std::string RequiredPath(const frontend::ProfileReader& options, const std::string& key) {
    return options.Path(kRequired, key, frontend::kPathTextLength);
}

constexpr std::string_view kNoDInputLoad = "Couldn't LoadLibrary DInput\r\n";
constexpr std::string_view kNoDInputEntry = "Couldn't GetProcAddress DInputCreate\r\n";

// DirectInput's library with its entry: version 0x300, else the note why not.
bool HasDirectInput(DirectXSystem& system) {
    if (!system.LoadLibrary("DINPUT.DLL")) {
        system.DebugOutput(kNoDInputLoad);
        return false;
    }
    if (!system.HasEntry("DINPUT.DLL", "DirectInputCreateA")) {
        system.DebugOutput(kNoDInputEntry);
        return false;
    }
    return true;
}

class HostSystem final : public DirectXSystem {
public:
    bool GetVersion(Platform* platform, int* major) override {
        int minor = 0;
        // The version numbers are read, but the platform is always reported as other. The probe
        // therefore never takes the Windows NT path, and platform comes out 0.
        platform::SystemVersion(major, &minor);
        *platform = kOtherPlatform;
        return true;
    }
    bool LoadLibrary(std::string_view) override { return false; }
    bool HasEntry(std::string_view, std::string_view) override { return false; }
    void FreeLibrary(std::string_view) override {}
    bool CreateDirectDraw() override { return false; }
    bool QueryInterface(Interface) override { return false; }
    bool SetCooperativeLevelNormal() override { return false; }
    bool CreatePrimarySurface() override { return false; }
    void ReleaseDirectDraw() override {}
    void DebugOutput(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
};

}  // namespace

bool CheckRecordedFile(const LauncherPaths& paths, std::string_view name, std::string_view key) {
    std::string source;
    // If the join fails, the source is left empty and still passed on to the check.
    if (!frontend::JoinPath(source, paths.programFolder, name)) source.clear();
    const frontend::InstalledCopyPlaces places{paths.settingsFile, paths.baseName, frontend::kOptionTextLength,
                                               paths.defaultInstallDir};
    switch (frontend::CheckInstalledCopy(places, key, source, name)) {
    case frontend::InstalledCopy::kCurrent:
        return true;
    case frontend::InstalledCopy::kStale:
        // The resource path went with the copy.
        frontend::DeleteProfileKey(paths.settingsFile, paths.baseName, kResourcePathKey);
        return false;
    case frontend::InstalledCopy::kMissing:
        return false;
    case frontend::InstalledCopy::kAdopted:
        break;
    }
    // The start menu also records the adopted copy's folder as the game's
    // resource path.
    std::string folder = frontend::AdoptedCopyPath(places, name);
    frontend::StripToDirectory(folder);
    frontend::AddTrailingBackslash(folder);
    frontend::PutProfileText(paths.settingsFile, paths.baseName, kResourcePathKey, folder);
    return true;
}

bool CheckOtherFile(const LauncherPaths& paths, std::string_view name) {
    std::string path =
        frontend::GetProfilePath(paths.settingsFile, paths.baseName, kResourcePathKey, frontend::kOptionTextLength);
    // A name that would not go below the folder names some other file.
    if (frontend::AppendRelativePath(path, name) && frontend::FileExists(path)) return true;
    frontend::DeleteProfileKey(paths.settingsFile, paths.baseName, kResourcePathKey);
    return false;
}

bool IsInstalled(const LauncherPaths& paths) {
    const frontend::ProfileReader options(paths.optionsFile);
    int groups = 0;
    frontend::GroupListRefusal tooMany;
    const std::vector<frontend::GroupListEntry> list =
        frontend::ReadGroupList(options, kRequired, kGroupTextLengths, &groups, &tooMany);
    // A list beyond the bound is never installed, so it is not installed here.
    if (tooMany.refused) return false;
    for (const frontend::GroupListEntry& group : list)
        for (const frontend::GroupListFile& file : group.files)
            if (!CheckRecordedFile(paths, file.name, file.key)) return false;
    // Keys OtherInstalledFile1 to OtherInstalledFileN are read, where N is
    // OtherInstalledFileCount. A count of 0 or less checks none.
    const int others = RequiredNumber(options, std::string(kOther) + "Count");
    for (int i = 1; i <= others; ++i)
        if (!CheckOtherFile(paths, RequiredPath(options, std::string(kOther) + std::to_string(i)))) return false;
    return true;
}

DirectXSystem& HostDirectXSystem() {
    static HostSystem system;
    return system;
}

void ProbeDirectXVersion(DirectXSystem& system, int* version, int* platform) {
    *version = 0;
    *platform = 0;
    DirectXSystem::Platform os = DirectXSystem::kOtherPlatform;
    int major = 0;
    if (!system.GetVersion(&os, &major)) return;
    // On NT the major version chooses the path. Below 4 gives platform and version 0. Exactly 4
    // gives 0x200, or 0x300 when DirectInput is there, without touching DirectDraw. Above 4 falls
    // through to the DirectDraw steps with platform 2.
    if (os == DirectXSystem::kWindowsNt) {
        *platform = 2;
        if (major < 4) {
            *platform = 0;
            return;
        }
        if (major == 4) {
            *version = 0x200;
            if (HasDirectInput(system)) *version = 0x300;
            return;
        }
    } else {
        *platform = os == DirectXSystem::kWindows9x ? 1 : 0;
    }

    if (!system.LoadLibrary("DDRAW.DLL")) return;
    // From here on the library is held, and from its creation on the object.
    bool created = false;
    // Every exit after DDRAW.DLL has loaded goes through finish. It releases the DirectDraw object
    // only once that object exists, then frees the library.
    const auto finish = [&] {
        if (created) system.ReleaseDirectDraw();
        system.FreeLibrary("DDRAW.DLL");
    };
    if (!system.HasEntry("DDRAW.DLL", "DirectDrawCreate")) {
        system.DebugOutput("Couldn't LoadLibrary DDraw\r\n");
        return finish();
    }
    if (!system.CreateDirectDraw()) {
        system.DebugOutput("Couldn't create DDraw\r\n");
        return finish();
    }
    created = true;
    *version = 0x100;
    if (!system.QueryInterface(DirectXSystem::kDirectDraw2)) {
        system.DebugOutput("Couldn't QI DDraw2\r\n");
        return finish();
    }
    *version = 0x200;
    if (!HasDirectInput(system)) return finish();
    *version = 0x300;
    if (!system.SetCooperativeLevelNormal()) {
        *version = 0;
        system.DebugOutput("Couldn't Set coop level\r\n");
        return finish();
    }
    if (!system.CreatePrimarySurface()) {
        *version = 0;
        system.DebugOutput("Couldn't CreateSurface\r\n");
        return finish();
    }
    if (system.QueryInterface(DirectXSystem::kDirectDrawSurface3)) *version = 0x500;
    // Checked after Surface3, so a Surface4 answer gives 0x600 whether or not Surface3 succeeded.
    if (system.QueryInterface(DirectXSystem::kDirectDrawSurface4)) *version = 0x600;
    finish();
}

bool CanSkipSetup(const LauncherPaths& paths, DirectXSystem& system) {
    // A non-zero flag returns before any probe, so no DirectX library is loaded in that case.
    if (frontend::GetProfileNumber(paths.settingsFile, paths.baseName, "SetupHasBeenRun", 0) != 0) return true;
    int version = 0;
    int platform = 0;
    ProbeDirectXVersion(system, &version, &platform);
    // Setup is needed only on platform 1 with a version below 0x200. For example, Windows 9x
    // stopping at 0x100 returns false. The host system gives version 0 and platform 0, which
    // returns true.
    return version >= 0x200 || platform != 1;
}

}  // namespace launcher
