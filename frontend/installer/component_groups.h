// The installer's options file and its component groups: the program-wide
// values (program folder, base name, options file, settings file, default
// install folder), the keys, the group list, and the rule for the file names
// the options file gives. Paths are Windows-style texts (backslashes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/group_list.h"

namespace installer {

// Sections and keys of the options file "<base name>.inf".
inline constexpr std::string_view kGeneralSection = "General";
inline constexpr std::string_view kDefaultDirKey = "DefaultDir";
inline constexpr std::string_view kBasicTitleKey = "BasDlgTitle";
inline constexpr std::string_view kAdvancedTitleKey = "AdvDlgTitle";
inline constexpr std::string_view kBasicInstructionKey = "BasInstruct";
inline constexpr std::string_view kAdvancedInstructionKey = "AdvInstruct";
inline constexpr std::string_view kRequiredSection = "Required";
inline constexpr std::string_view kOptionalSection = "Optional";
inline constexpr std::string_view kStartupSection = "StartupOptions";
inline constexpr std::string_view kBitmapKey = "Bitmap";
// The GameSection key of "zvgames.ini" for the start-up picture.
inline constexpr std::string_view kShowStartupAgainKey = "ShowStartupAgain";

// Lengths the texts are read with.
inline constexpr size_t kOptionTextChars = 2047;
inline constexpr size_t kPathChars = 259;
// The most groups a section may list, and the most files over all its
// groups (see kMaxGroupCount): an options file beyond either is refused
// whole, before anything is installed.
inline constexpr int kMaxCount = frontend::kMaxGroupCount;

// Whether a file name from the options file may be used below the program's
// folder and the install folders: relative, with "/" read as "\": no leading
// "\", no drive ("X:"), and no empty, "." or ".." component.
bool IsInstallableName(std::string_view name);

struct ComponentFile {
    std::string name;  // relative to the program's folder and the install folder
    std::string key;   // its record's key in the GameSection
};

struct ComponentGroup {
    std::string name;  // required groups end with " (required)"
    std::string description;
    bool required = false;
    std::vector<ComponentFile> files;
    // The group list's check box: ticked, and whether the user may change it.
    bool checked = false;
    bool checkEnabled = true;
};

// What the installer works with, set up once.
struct InstallerContext {
    std::string programFolder;  // with a trailing backslash
    std::string baseName;       // the GameSection's name
    std::string optionsFile;
    std::string settingsFile;
    std::string defaultInstallDir;  // with a trailing backslash
    std::vector<ComponentGroup> groups;
    int optionalGroupCount = 0;
    uint64_t freeSpace = 0;
    uint64_t requiredSpace = 0;
    // Why the options file's lists were refused (see ReadGroupSection);
    // empty when they were read.
    std::string refusal;
};

// Sets up the program-wide values for the program in programFolder (a
// trailing backslash is added) named baseName; false when the settings file
// cannot be named.
bool MakeInstallerContext(InstallerContext& context, std::string_view programFolder,
                          std::string_view baseName);

// The groups of one section (Required or Optional) as the options file lists
// them, every group and every file, unchecked; *count gets the section's
// group count. A section of more than kMaxCount groups or files is refused:
// no group, and *refusal (when given) gets the message naming the section
// and the count.
std::vector<ComponentGroup> ReadGroupSection(const InstallerContext& context, std::string_view section,
                                             int* count, std::string* refusal = nullptr);

// Fills context.groups: Required then Optional, each file checked with
// CheckInstalledFile; required groups ticked with their boxes disabled,
// optional ones ticked when every file passed. 1; 0 when a section was
// refused, its message in context.refusal (the groups read before it stay).
int ReadComponentGroups(InstallerContext& context);

}  // namespace installer
