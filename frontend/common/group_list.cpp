#include "frontend/common/group_list.h"

#include <algorithm>
#include <charconv>

namespace frontend {
namespace {

int ReadCount(const ProfileReader& options, std::string_view section, std::string_view key) {
    return std::clamp(options.Number(section, key, 0), 0, kMaxGroupCount);
}

// A group's keys, built in one buffer: a section's lists are read a key at a
// time, thousands of keys, and each key differs from the last only after its
// group's or its file's number.
class GroupKeyText {
public:
    // "PC-Group<group>"; the keys below add to it.
    void SetGroup(int group) {
        groupEnd_ = Put(0, kGroupPrefix);
        groupEnd_ = PutNumber(groupEnd_, group);
    }
    // "PC-Group<group>File<file>".
    void SetFile(int file) { fileEnd_ = PutNumber(Put(groupEnd_, "File"), file); }
    std::string_view GroupKey(std::string_view what) { return {text_, Put(groupEnd_, what)}; }
    std::string_view FileKey(std::string_view what) { return {text_, Put(fileEnd_, what)}; }

private:
    size_t Put(size_t at, std::string_view part) {
        part.copy(text_ + at, part.size());
        return at + part.size();
    }
    size_t PutNumber(size_t at, int n) {
        return static_cast<size_t>(std::to_chars(text_ + at, text_ + sizeof text_, n).ptr - text_);
    }
    // The prefix, two numbers of at most 11 characters, "File" and the
    // longest key's end ("FileCount").
    char text_[64] = {};
    size_t groupEnd_ = 0;
    size_t fileEnd_ = 0;
};

}  // namespace

std::string GroupCountKey() {
    return std::string(kGroupPrefix) + "Count";
}

std::string GroupKey(int group, std::string_view what) {
    GroupKeyText key;
    key.SetGroup(group);
    return std::string(key.GroupKey(what));
}

std::string GroupFileKey(int group, int file, std::string_view what) {
    GroupKeyText key;
    key.SetGroup(group);
    key.SetFile(file);
    return std::string(key.FileKey(what));
}

std::vector<GroupListEntry> ReadGroupList(const ProfileReader& options, std::string_view section,
                                          const GroupTextLengths& lengths, int* count) {
    GroupKeyText key;
    *count = ReadCount(options, section, GroupCountKey());
    std::vector<GroupListEntry> groups;
    int filesLeft = kMaxGroupCount;  // of the whole section
    for (int i = 1; i <= *count; ++i) {
        GroupListEntry group;
        key.SetGroup(i);
        group.name = options.Text(section, key.GroupKey("Name"), "", lengths.text);
        group.description = options.Text(section, key.GroupKey("Desc"), "", lengths.text);
        const int files = std::min(ReadCount(options, section, key.GroupKey("FileCount")), filesLeft);
        filesLeft -= files;
        for (int j = 1; j <= files; ++j) {
            GroupListFile file;
            key.SetFile(j);
            file.name = options.Path(section, key.FileKey("Name"), lengths.name);
            file.key = options.Text(section, key.FileKey("Key"), "", lengths.key);
            group.files.push_back(std::move(file));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace frontend
