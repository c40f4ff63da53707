/*
 * Derives every path of the start menu from the program path by text edits alone, then reads the
 * options file once for the install folder; the settings file path is only stored.
 */
#include "frontend/launcher/launcher_paths.h"

#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"

namespace launcher {

LauncherPaths MakeLauncherPaths(std::string_view programPath, std::string_view settingsFile) {
    LauncherPaths paths;
    paths.programPath = programPath;
    paths.settingsFile = settingsFile;
    paths.programFolder = paths.programPath;
    // When StripToDirectory reports failure, programFolder is cleared rather than kept as whatever
    // text the call left.
    if (!frontend::StripToDirectory(paths.programFolder)) paths.programFolder.clear();
    const size_t slash = paths.programPath.rfind('\\');
    // Example: C:\Games\Menu.exe gives Menu.exe here and Menu after RemoveExtension; a path with
    // no backslash is taken whole.
    paths.baseName = slash == std::string::npos ? paths.programPath : paths.programPath.substr(slash + 1);
    frontend::RemoveExtension(paths.baseName);
    paths.optionsFile = paths.programPath;
    frontend::ReplaceExtension(paths.optionsFile, ".inf");
    paths.defaultInstallDir =
        frontend::GetProfilePath(paths.optionsFile, "General", "DefaultDir", frontend::kOptionTextLength);
    if (!paths.defaultInstallDir.empty())
        frontend::AddTrailingBackslash(paths.defaultInstallDir);
    else
        frontend::DefaultInstallDir(paths.defaultInstallDir, paths.baseName);
    return paths;
}

}  // namespace launcher
