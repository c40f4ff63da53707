// The group lists of a disc's options file, which the start menu and the
// installer both walk: a section ([Required] or [Optional]) counts its groups
// under "PC-GroupCount"; group i names itself, describes itself and counts its
// files under "PC-Group<i><what>" (Name, Desc, FileCount), and file j of it
// under "PC-Group<i>File<j><what>" (Name, Key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/settings_access.h"

namespace frontend {

inline constexpr std::string_view kGroupPrefix = "PC-Group";
// The most groups a section may list, and the most files over all its
// groups: the lists are held in memory, and a count of billions would loop
// for hours over missing keys. A section beyond either is refused whole.
inline constexpr int kMaxGroupCount = 100'000;

// The keys, as above.
std::string GroupCountKey();
std::string GroupKey(int group, std::string_view what);
std::string GroupFileKey(int group, int file, std::string_view what);

struct GroupListFile {
    std::string name;  // relative to the program's folder and the install folder
    std::string key;   // its record's key in the program's section of the settings file
};

struct GroupListEntry {
    std::string name;
    std::string description;
    std::vector<GroupListFile> files;
};

// The lengths a program reads the list's texts with.
struct GroupTextLengths {
    size_t text;  // a group's name and description
    size_t name;  // a file's name (a path: "/" read as "\")
    size_t key;   // a file's key
};

// A section that lists more than kMaxGroupCount groups or files: how many,
// and of what ("groups" or "files").
struct GroupListRefusal {
    bool refused = false;
    int64_t count = 0;
    std::string_view what;
};

// The groups of section as the options file lists them, in order; *count
// gets the section's group count (a negative one lists nothing). A section
// beyond the bound gives no groups and says so in *refusal; its counts are
// read first, so none of its files is held.
std::vector<GroupListEntry> ReadGroupList(const ProfileReader& options, std::string_view section,
                                          const GroupTextLengths& lengths, int* count,
                                          GroupListRefusal* refusal = nullptr);

}  // namespace frontend
