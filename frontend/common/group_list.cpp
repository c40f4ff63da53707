#include "frontend/common/group_list.h"

#include <algorithm>
#include <charconv>

namespace frontend {
namespace {

int ReadCount(const ProfileReader& options, std::string_view section, std::string_view key) {
    return std::max(options.Number(section, key, 0), 0);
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
                                          const GroupTextLengths& lengths, int* count, GroupListRefusal* refusal) {
    GroupKeyText key;
    *count = ReadCount(options, section, GroupCountKey());
    const auto refuse = [&](int64_t n, std::string_view what) {
        if (refusal) *refusal = {true, n, what};
        return std::vector<GroupListEntry>();
    };
    if (*count > kMaxGroupCount) return refuse(*count, "groups");
    // The counts first: a section beyond the bound is refused before any of
    // its files is held.
    std::vector<int> fileCounts(static_cast<size_t>(*count));
    int64_t files = 0;
    for (int i = 1; i <= *count; ++i) {
        key.SetGroup(i);
        fileCounts[size_t(i - 1)] = ReadCount(options, section, key.GroupKey("FileCount"));
        files += fileCounts[size_t(i - 1)];
    }
    if (files > kMaxGroupCount) return refuse(files, "files");
    std::vector<GroupListEntry> groups;
    groups.reserve(fileCounts.size());
    for (int i = 1; i <= *count; ++i) {
        GroupListEntry group;
        key.SetGroup(i);
        group.name = options.Text(section, key.GroupKey("Name"), "", lengths.text);
        group.description = options.Text(section, key.GroupKey("Desc"), "", lengths.text);
        const int groupFiles = fileCounts[size_t(i - 1)];
        group.files.reserve(size_t(groupFiles));
        for (int j = 1; j <= groupFiles; ++j) {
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
