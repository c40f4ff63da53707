// Whether the game on the disc is installed and current, and whether its
// setup program still has to run. The installed check compares the game
// files that the options file's [Required] section lists with the installed
// copies recorded in the settings file, removes stale records and adopts
// copies found in the default install folder. It reads files and writes
// records only: it never deletes or copies a file.
#pragma once

#include <string_view>

#include "frontend/launcher/launcher_paths.h"

namespace launcher {

// True when every [Required] group file passes CheckRecordedFile and every
// OtherInstalledFile passes CheckOtherFile; stops at the first failure.
bool IsInstalled(const LauncherPaths& paths);

// True when the recorded copy (the program's section, key) of the disc file
// name is present with the disc file's last-write time, or an unrecorded
// copy with that time in the default install folder was adopted (recorded,
// with GameResourcePath). A stale record is removed with GameResourcePath.
bool CheckRecordedFile(const LauncherPaths& paths, std::string_view name, std::string_view key);

// True when name exists below GameResourcePath; otherwise GameResourcePath is
// removed. A name that cannot go below it (absolute, drive-qualified or
// network) does not.
bool CheckOtherFile(const LauncherPaths& paths, std::string_view name);

// What the DirectX probe asks of the system.
class DirectXSystem {
public:
    virtual ~DirectXSystem() = default;
    enum Platform { kOtherPlatform = 0, kWindows9x = 1, kWindowsNt = 2 };
    // The system's platform and major version; false when it cannot be read.
    virtual bool GetVersion(Platform* platform, int* major) = 0;
    virtual bool LoadLibrary(std::string_view name) = 0;
    virtual bool HasEntry(std::string_view library, std::string_view entry) = 0;
    virtual void FreeLibrary(std::string_view name) = 0;
    // The default DirectDraw object.
    virtual bool CreateDirectDraw() = 0;
    enum Interface { kDirectDraw2, kDirectDrawSurface3, kDirectDrawSurface4 };
    // Asks the DirectDraw object (kDirectDraw2) or the primary surface for an
    // interface, released at once.
    virtual bool QueryInterface(Interface which) = 0;
    virtual bool SetCooperativeLevelNormal() = 0;
    virtual bool CreatePrimarySurface() = 0;
    // Releases the DirectDraw object and its surface.
    virtual void ReleaseDirectDraw() = 0;
    // The probe's notes (the debugger's output).
    virtual void DebugOutput(std::string_view text) = 0;
};

// The system this program runs on: no Windows platform and no DirectX, its
// notes to standard error.
DirectXSystem& HostDirectXSystem();

// The DirectX version (0, 0x100, 0x200, 0x300, 0x500 or 0x600) and the
// platform (0, 1 for Windows 95/98, 2 for Windows NT 4 or later).
void ProbeDirectXVersion(DirectXSystem& system, int* version, int* platform);

// True when the program's section has a non-zero SetupHasBeenRun (no probe
// made), or the DirectX version is at least 0x200, or the platform is not 1.
bool CanSkipSetup(const LauncherPaths& paths, DirectXSystem& system);

}  // namespace launcher
