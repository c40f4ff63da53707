#include "system/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/decimal_text.h"
#include "platform/file_io.h"
#include "platform/profile_file.h"
#include "platform/win_path.h"
#include "platform/windows_dir.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"

namespace {

// The Windows directory, a backslash and "zvgames.ini" (the terminating zero
// included).
constexpr size_t kIniFileNameSize = sizeof "\\zvgames.ini";

struct SettingsState {
    char buffer[kProfileBufferSize] = {};
    char iniPath[kMaxWindowsDirectoryLength + kIniFileNameSize] = {};
    bool iniPathKnown = false;
    char gameSection[kProfileBufferSize] = {};
};

SettingsState g_settings;
SettingOutcomeSink g_outcomeSink = nullptr;

void CopyCut(char* to, size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// Decimal integer at the start of text (blanks and a sign allowed); text that
// is no number gives 0, and values beyond 32 bits are held at the limits.
int ParseDecimal(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return ParseDecimalNumber(text);
}

const char* FileOrSettings(const char* file) {
    return file ? file : GetIniFilePath();
}
const char* SectionOrGame(const char* section) {
    return section ? section : g_settings.gameSection;
}

// Where a profile file lies on the host. A bare file name, without a folder
// or a drive, names a file in the Windows directory, as the private-profile
// calls have it; any other name is a Windows path.
std::string ProfileHostPath(const char* file) {
    bool bare = true;
    for (const char* c = file; *c && bare; ++c) bare = !platform::IsPathSeparator(*c) && *c != ':';
    if (bare) return platform::HostPath(platform::WindowsDirectory() + "\\" + file);
    return platform::HostPath(file);
}

// A profile file held in memory: its text as read from the disk (missing
// when the file was) and as written since.
// A write made to a held text and the text it gave. Each run from a restore
// makes the same writes to the same texts, so that a write found here takes
// the text it gave before instead of editing and parsing again.
struct HeldWrite {
    platform::ProfileText from;
    std::string section;
    std::vector<std::pair<std::string, std::string>> entries;
    platform::ProfileText to;

    bool Matches(const platform::ProfileText& text, std::string_view s,
                 std::span<const platform::ProfileEntry> es) const {
        if (!from.SharesParseWith(text) || section != s || entries.size() != es.size()) return false;
        for (size_t i = 0; i < es.size(); ++i)
            if (entries[i].first != es[i].key || entries[i].second != es[i].value) return false;
        return true;
    }
};

// Each text is held with its parse: a restore shares the parse of the text
// read, and only a write not made before parses again.
struct HeldProfile {
    bool existedOnDisk = false;
    platform::ProfileText diskText;
    bool exists = false;
    platform::ProfileText text;
    static constexpr size_t kKeptWrites = 16;
    std::vector<HeldWrite> writes;  // the oldest first
};

struct HeldProfiles {
    bool on = false;
    std::unordered_map<std::string, HeldProfile> files;  // by the name's Windows path in lower case
    // The last names asked for with a folder or a drive, as they were
    // spelled, and their copies: the engine asks for the settings file and
    // the defaults file over and over.
    static constexpr int kRecentNames = 4;
    std::string recentNames[kRecentNames];
    HeldProfile* recent[kRecentNames] = {};
    int nextRecent = 0;
};

HeldProfiles g_held;

// The file's copy in memory, read from the disk at its first use.
HeldProfile& HeldFile(const char* file) {
    for (int i = 0; i < HeldProfiles::kRecentNames; ++i)
        if (g_held.recent[i] && g_held.recentNames[i] == file) return *g_held.recent[i];
    bool bare = true;
    for (const char* c = file; *c && bare; ++c) bare = !platform::IsPathSeparator(*c) && *c != ':';
    std::string name = bare ? platform::WindowsDirectory() + "\\" + file : std::string(file);
    for (char& c : name)
        c = platform::IsPathSeparator(c) ? '\\'
                                         : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto [it, added] = g_held.files.try_emplace(name);
    HeldProfile& held = it->second;
    if (added) {
        // Only a plain file is read, and without waiting: a FIFO of the
        // file's name counts as no file.
        const int fd = platform::FileOpen(ProfileHostPath(file), platform::FileOpenMode::kRead);
        held.existedOnDisk = fd >= 0;
        if (held.existedOnDisk) {
            std::string bytes;
            char block[0x4000];
            int error = 0;
            int64_t got;
            while ((got = platform::FileRead(fd, block, sizeof block, &error)) > 0)
                bytes.append(block, static_cast<size_t>(got));
            platform::FileClose(fd);
            held.diskText = platform::ProfileText(bytes);
        }
        held.exists = held.existedOnDisk;
        held.text = held.diskText;
    }
    // A bare name's place follows the Windows directory, so only a name with
    // its folder is remembered.
    if (!bare) {
        g_held.recentNames[g_held.nextRecent] = file;
        g_held.recent[g_held.nextRecent] = &held;
        g_held.nextRecent = (g_held.nextRecent + 1) % HeldProfiles::kRecentNames;
    }
    return held;
}

bool ReadProfile(const char* file, const char* section, const char* key, std::string* value) {
    if (!g_held.on) return platform::ProfileRead(ProfileHostPath(file), section, key, value);
    const HeldProfile& held = HeldFile(file);
    return held.exists && held.text.Read(section, key, value);
}

bool WriteProfile(const char* file, const char* section, std::span<const platform::ProfileEntry> entries) {
    if (!g_held.on) return platform::ProfileWriteEntries(ProfileHostPath(file), section, entries);
    HeldProfile& held = HeldFile(file);
    for (auto w = held.writes.begin(); w != held.writes.end(); ++w) {
        if (w->Matches(held.text, section, entries)) {
            held.text = w->to;
            held.exists = true;
            // The newest last: writes that differ every run push out the
            // oldest first.
            std::rotate(w, w + 1, held.writes.end());
            return true;
        }
    }
    HeldWrite w{held.text, std::string(section), {}, {}};
    for (const platform::ProfileEntry& e : entries) w.entries.emplace_back(e.key, e.value);
    held.text.Write(section, entries);
    w.to = held.text;
    if (held.writes.size() == HeldProfile::kKeptWrites) held.writes.erase(held.writes.begin());
    held.writes.push_back(std::move(w));
    held.exists = true;
    return true;
}

}  // namespace

void HoldProfilesInMemory(bool hold) {
    g_held = HeldProfiles{};
    g_held.on = hold;
}

// The texts go back to what they were, with the parses of the texts read.
void RestoreHeldProfiles() {
    for (auto& [name, held] : g_held.files) {
        held.exists = held.existedOnDisk;
        held.text = held.diskText;
    }
}

SettingOutcomeSink SetSettingOutcomeSink(SettingOutcomeSink sink) {
    const SettingOutcomeSink previous = g_outcomeSink;
    g_outcomeSink = sink;
    return previous;
}

const char* GetIniFilePath() {
    if (!g_settings.iniPathKnown) {
        g_settings.iniPathKnown = true;
        std::string dir = platform::WindowsDirectory();
        if (dir.size() <= static_cast<size_t>(kMaxWindowsDirectoryLength))
            CopyCut(g_settings.iniPath, sizeof g_settings.iniPath, platform::SharedSettingsFileName());
        else
            g_settings.iniPath[0] = '\0';
    }
    return g_settings.iniPath;
}

const char* ReadProfileString(const char* file, const char* section, const char* key,
                              const char* defaultText) {
    file = FileOrSettings(file);
    section = SectionOrGame(section);
    std::string value;
    bool found = *file && key && ReadProfile(file, section, key, &value);
    if (!found) value = defaultText ? defaultText : "";  // the default may live in the buffer itself
    CopyCut(g_settings.buffer, sizeof g_settings.buffer, value);
    bool empty = g_settings.buffer[0] == '\0';
    if (g_outcomeSink) g_outcomeSink(empty);
    return empty && !defaultText ? nullptr : g_settings.buffer;
}

int ReadProfileInt(const char* file, const char* section, const char* key, int defaultValue, bool* empty) {
    std::string text = std::to_string(defaultValue);
    const char* value = ReadProfileString(file, section, key, text.c_str());
    if (empty) *empty = IsEmptySetting(value);
    return ParseDecimal(value);
}

bool WriteProfileString(const char* file, const char* section, const char* key, const char* value) {
    ProfileValue one{key, value};
    return WriteProfileStrings(file, section, std::span(&one, 1));
}

bool WriteProfileStrings(const char* file, const char* section, std::span<const ProfileValue> values) {
    file = FileOrSettings(file);
    section = SectionOrGame(section);
    std::vector<platform::ProfileEntry> entries;
    bool ok = *file != '\0';
    for (const ProfileValue& v : values) {
        if (!v.key || !*v.key)
            ok = false;
        else
            entries.push_back({v.key, v.value ? v.value : ""});
    }
    ok = ok && WriteProfile(file, section, entries);
    if (g_outcomeSink) g_outcomeSink(!ok);
    return ok;
}

bool WriteProfileInt(const char* file, const char* section, const char* key, int value) {
    return WriteProfileString(file, section, key, std::to_string(value).c_str());
}

const char* GetIniString(const char* key, const char* defaultText) {
    std::string fromDefaults;
    const char* effective = defaultText;
    const char* defaultsFile = DefaultsFileName();
    if (defaultsFile[0]) {
        const char* r = ReadProfileString(defaultsFile, kDefaultsSection, key, defaultText);
        if (r) {
            fromDefaults = r;
            effective = fromDefaults.c_str();
        }
    }
    return ReadProfileString(nullptr, nullptr, key, effective);
}

int GetIniInt(const char* key, int defaultValue, bool* empty) {
    std::string text = std::to_string(defaultValue);
    const char* value = GetIniString(key, text.c_str());
    if (empty) *empty = IsEmptySetting(value);
    return ParseDecimal(value);
}

bool PutIniString(const char* key, const char* value) {
    return WriteProfileString(nullptr, nullptr, key, value);
}

bool PutIniInt(const char* key, int value) {
    return WriteProfileInt(nullptr, nullptr, key, value);
}

bool IsIniKeyPresent(const char* key) {
    return ReadProfileString(nullptr, nullptr, key, nullptr) != nullptr;
}

const char* GameSection() {
    return g_settings.gameSection;
}

void SetGameSection(const char* name) {
    std::snprintf(g_settings.gameSection, sizeof g_settings.gameSection, "%s", name ? name : "");
}

void ResetSettings() {
    g_settings = SettingsState{};
    platform::ForgetProfileFiles();
}
