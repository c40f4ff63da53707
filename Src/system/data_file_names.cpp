/*
 * Builds the game's data-file names and keeps them in one file global. SetProgramLocation records
 * the program's folder and base name; SetupDataFileNames then applies the settings and forms every
 * name from them, and the accessors return pointers into the global. DiskFileName forms room data
 * file names on demand and remembers those for 1..15 until the next setup. Each stored name is cut
 * to kMaxPathLength - 1 characters.
 */
#include "system/data_file_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win_path.h"
#include "system/command_line.h"
#include "system/setting_keys.h"
#include "system/settings.h"

namespace {

struct DataFileNames {
    char dataDirectory[kMaxPathLength] = {};
    char baseName[kMaxPathLength] = {};
    char basePath[kMaxPathLength] = {};
    char defaultsFile[kMaxPathLength] = {};
    char zvFile[kNumZVFiles][kMaxPathLength] = {};
    char helpFile[kMaxPathLength] = {};
    // Indexed by data file number; entry 0 is never filled because only 1..kMaxDataFiles are
    // remembered, and diskFileKnown marks the entries already formed.
    char diskFile[kMaxDataFiles + 1][kMaxPathLength] = {};
    bool diskFileKnown[kMaxDataFiles + 1] = {};
    char lflPath[kMaxPathLength] = {};
    char tlkPath[kMaxPathLength] = {};
    char musPath[kMaxPathLength] = {};
    // ".ZV", one character and the terminator fit in these 8 bytes.
    char extension[8] = {};
    int showGlobLoads = 0;
    int stopOnGlobLoads = 0;
};

DataFileNames g_names;

// Copies text, cut to the buffer; nullptr copies as empty.
void Put(char (&to)[kMaxPathLength], const char* text) {
    std::snprintf(to, sizeof to, "%s", text ? text : "");
}

// Copies a followed by b, cut to the buffer as Put cuts.
void PutJoined(char (&to)[kMaxPathLength], const char* a, const char* b) {
    // The join is made in a std::string, so only the final result is cut to the buffer.
    Put(to, (std::string(a) + b).c_str());
}

void EnsureTrailingSeparator(char (&dir)[kMaxPathLength]) {
    size_t n = std::strlen(dir);
    if (n > 0 && platform::IsPathSeparator(dir[n - 1])) return;
    // An empty directory becomes a lone backslash; a directory that fills the buffer is left
    // without a separator.
    if (n + 1 < sizeof dir) {
        dir[n] = '\\';
        dir[n + 1] = '\0';
    }
}

}  // namespace

const char* ZVExtension(const char* digitText) {
    // The precision %1.1s takes at most one character, so "12" gives ".ZV1" and empty text gives
    // ".ZV"; the next call overwrites the result.
    std::snprintf(g_names.extension, sizeof g_names.extension, ".ZV%1.1s", digitText ? digitText : "");
    return g_names.extension;
}

void DiskFileName(char* buffer, int n) {
    bool remembered = n >= 1 && n <= kMaxDataFiles;
    if (remembered && g_names.diskFileKnown[n]) {
        std::memcpy(buffer, g_names.diskFile[n], kMaxPathLength);
        return;
    }
    char name[kMaxPathLength];
    // Default name: base path "data\game" and n = 2 give "data\game.(b)".
    std::string formed = std::string(g_names.basePath) + ".(" + static_cast<char>('a' + n - 1) + ")";
    Put(name, formed.c_str());
    char key[32];
    std::snprintf(key, sizeof key, kKeyDiskFileFormat, n);
    // The setting named by kKeyDiskFileFormat with n replaces the default when present.
    std::snprintf(buffer, kMaxPathLength, "%s", GetIniString(key, name));
    if (remembered) {
        std::memcpy(g_names.diskFile[n], buffer, kMaxPathLength);
        g_names.diskFileKnown[n] = true;
    }
}

void SetProgramLocation(const char* dataDirectory, const char* baseName) {
    Put(g_names.dataDirectory, dataDirectory);
    Put(g_names.baseName, baseName);
}

void SetupDataFileNames() {
    // Until step 4 the lookups see only the settings file.
    g_names.defaultsFile[0] = '\0';
    // Remembered disk names are forgotten so that they are formed again from the new base path.
    for (bool& known : g_names.diskFileKnown) known = false;

    if (ProjectMode()) {
        // An empty LFLPath makes OpenRoomFile read rooms from the data files instead of loose room
        // files, so outside project mode all three folders are cleared.
        Put(g_names.lflPath, GetIniString(kKeyLFLPath, ""));
        Put(g_names.tlkPath, GetIniString(kKeyTLKPath, ""));
        Put(g_names.musPath, GetIniString(kKeyMUSPath, ""));
    } else {
        g_names.lflPath[0] = '\0';
        g_names.tlkPath[0] = '\0';
        g_names.musPath[0] = '\0';
    }

    char baseName[kMaxPathLength];
    // The program's name is copied first: the settings lookup may hand back its default, and
    // copying from the buffer being written would overlap.
    Put(baseName, g_names.baseName);
    Put(g_names.baseName, GetIniString(kKeyZVBasename, baseName));

    // ZVFile takes precedence over ZVFiles; with neither setting, the program's own folder stays
    // the data directory.
    if (IsIniKeyPresent(kKeyZVFile)) {
        Put(g_names.dataDirectory, GetIniString(kKeyZVFile, ""));
    } else if (IsIniKeyPresent(kKeyZVFiles)) {
        Put(g_names.dataDirectory, GetIniString(kKeyZVFiles, ""));
    }
    EnsureTrailingSeparator(g_names.dataDirectory);

    // Folder "games\" and base name "zak" give base path "games\zak" and defaults file
    // "games\zak.INF".
    PutJoined(g_names.basePath, g_names.dataDirectory, g_names.baseName);
    PutJoined(g_names.defaultsFile, g_names.basePath, ".INF");

    static const char* const kDigits[kNumZVFiles] = {"0", "1", "2", "3", "4", "5"};
    // Each ZVn name defaults to the base path plus ".ZVn" and may be replaced by its own setting;
    // PutJoined copies ZVExtension's shared buffer before the next call overwrites it.
    for (int d = 0; d < kNumZVFiles; ++d) {
        char key[16], name[kMaxPathLength];
        std::snprintf(key, sizeof key, kKeyZVFileFormat, d);
        PutJoined(name, g_names.basePath, ZVExtension(kDigits[d]));
        Put(g_names.zvFile[d], GetIniString(key, name));
    }
    char help[kMaxPathLength];
    PutJoined(help, g_names.basePath, ".HLP");
    Put(g_names.helpFile, GetIniString(kKeyHLPFile, help));

    g_names.showGlobLoads = GetIniInt(kKeyShowGlobLoads, 0);
    g_names.stopOnGlobLoads = GetIniInt(kKeyStopOnGlobLoads, 0);
}

const char* DataDirectory() {
    return g_names.dataDirectory;
}
const char* BaseName() {
    return g_names.baseName;
}
const char* BasePath() {
    return g_names.basePath;
}
const char* DefaultsFileName() {
    return g_names.defaultsFile;
}
const char* ZVFileName(int digit) {
    // A digit outside 0..5 gives an empty name instead of reading past the table.
    return digit >= 0 && digit < kNumZVFiles ? g_names.zvFile[digit] : "";
}
const char* IndexFileName() {
    return g_names.zvFile[0];
}
const char* SpeechFileName() {
    return g_names.zvFile[2];
}
const char* MusicFileName() {
    return g_names.zvFile[4];
}
const char* HelpFileName() {
    return g_names.helpFile;
}
const char* LFLPath() {
    return g_names.lflPath;
}
const char* TLKPath() {
    return g_names.tlkPath;
}
const char* MUSPath() {
    return g_names.musPath;
}
int ShowGlobLoadsFlag() {
    return g_names.showGlobLoads;
}
int StopOnGlobLoadsFlag() {
    return g_names.stopOnGlobLoads;
}

void ResetDataFileNames() {
    // Clears every name and flag, including the remembered disk names and the program location.
    g_names = DataFileNames{};
}
