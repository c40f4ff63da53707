/*
 * Parses the process arguments into project mode, a boot value and an optional boot room name
 * prefix. LoadConfig then derives the program's folder and base name, chooses the game section and
 * builds the data-file names. SetProcessArguments must run first, because LoadConfig parses the
 * stored argc and argv again. All state sits in one file global, which ResetCommandLine clears
 * while keeping the stored arguments.
 */
#include "system/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/decimal_text.h"
#include "core/program_end.h"
#include "platform/program_identity.h"
#include "platform/win_path.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"
#include "system/setting_keys.h"
#include "system/settings.h"

namespace {

struct CommandLineState {
    bool projectMode = false;
    int bootValue = 0;
    bool roomNamed = false;
    char roomPrefix[kMaxPathLength] = {};
    int argc = 0;
    const char* const* argv = nullptr;
};

CommandLineState g_cmd;

}  // namespace

void ParseCommandLine(int argc, const char* const* argv) {
    // Only project mode is cleared here; the boot value and the room name keep any earlier values
    // unless an argument sets them again.
    g_cmd.projectMode = false;
    if (argc >= 1 && argv && argv[0]) platform::SetProgramPath(argv[0]);

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (arg[0] == '-') {
            const char* p = arg + 1;
            // One dash may carry several letters, so "-dB5" first sets project mode and then reads
            // boot value 5; letters not handled here are skipped.
            while (*p) {
                char letter = *p++;
                if (letter == 'd') {
                    g_cmd.projectMode = true;
                } else if (letter == 'B') {
                    g_cmd.bootValue = ParseDecimalNumber(p, &p);
                } else if (letter == 'i') {
                    // The name has no lasting effect: LoadConfig settles the
                    // game section afterwards. A bare "-i" takes the next argument.
                    if (*p == '\0' && i + 1 < argc) ++i;
                    // The rest of this argument is the name, so nothing after 'i' is read as
                    // letters.
                    break;
                }
            }
        } else if (std::isdigit(static_cast<unsigned char>(arg[0]))) {
            // The first argument that does not start with a dash ends the whole scan, whether it
            // is read as a number or as a room name.
            g_cmd.bootValue = ParseDecimalNumber(arg);
            break;
        } else {
            g_cmd.roomNamed = true;
            // The first character is dropped, so "xlab" keeps the prefix "lab"; the text is cut to
            // fit roomPrefix.
            std::snprintf(g_cmd.roomPrefix, sizeof g_cmd.roomPrefix, "%s", arg[0] ? arg + 1 : "");
            break;
        }
    }
}

void SetProcessArguments(int argc, const char* const* argv) {
    g_cmd.argc = argc;
    g_cmd.argv = argv;
}

bool LoadConfig() {
    ParseCommandLine(g_cmd.argc, g_cmd.argv);

    // Drive and directory of the program's path, and its file name without
    // the extension.
    const std::string& path = platform::ProgramPath();
    // Walks back to just after the last separator, so "games\zak.exe" gives directory "games\"
    // and, with the text from the last dot removed, file name "zak".
    size_t cut = path.size();
    while (cut > 0 && !platform::IsPathSeparator(path[cut - 1])) --cut;
    std::string directory = path.substr(0, cut);
    std::string fileName = path.substr(cut);
    if (size_t dot = fileName.rfind('.'); dot != std::string::npos) fileName.erase(dot);
    SetProgramLocation(directory.c_str(), fileName.c_str());

    if (g_cmd.projectMode) {
        char project[kMaxProjectNameLength + 1];
        // In project mode the game section comes from [General] Project, cut to
        // kMaxProjectNameLength characters; otherwise it is the program's file name.
        const char* value = ReadProfileString(nullptr, kGeneralSection, kKeyProject, nullptr);
        std::snprintf(project, sizeof project, "%s", value ? value : "");
        if (project[0] == '\0') {
            MessageBoxPrintf("Can't find [General], Project= in '%s'", GetIniFilePath());
            ExitGameWithStatus(kFatalExitStatus);  // a start that cannot go on is no success
        }
        SetGameSection(project);
    } else {
        SetGameSection(fileName.c_str());
    }
    // SetupDataFileNames reads ProjectMode, so the parse above must come first.
    SetupDataFileNames();
    return true;
}

bool UnloadConfig() {
    return true;
}

bool ProjectMode() {
    return g_cmd.projectMode;
}
int BootValue() {
    return g_cmd.bootValue;
}
void SetBootValue(int value) {
    g_cmd.bootValue = value;
}

const char* BootRoomNamePrefix() {
    return g_cmd.roomNamed ? g_cmd.roomPrefix : nullptr;
}

void ResolveBootRoomName(int (*lookup)(const char* text)) {
    if (!g_cmd.roomNamed || !lookup) return;
    // The lookup's result, -1 included, replaces any boot value that "-B" or a number argument
    // set.
    g_cmd.bootValue = lookup(g_cmd.roomPrefix);
}

void ResetCommandLine() {
    // The stored arguments survive the reset so that a later LoadConfig can parse them again.
    int argc = g_cmd.argc;
    const char* const* argv = g_cmd.argv;
    g_cmd = CommandLineState{};
    g_cmd.argc = argc;
    g_cmd.argv = argv;
}
