// Arbitrary bytes as the interpreter's own command line: cut at zero bytes
// into arguments (the first names the program, inside the run's folder),
// read as a start reads them: project mode, the boot value, a room named by
// the start of its name, then the configuration (game section, data-file
// names) and the named room looked up in a list of rooms. No text may
// crash; project mode without a project in the settings ends in order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "platform/profile_file.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"

namespace {

std::string g_folder;

// The rooms a start could name: the first whose name begins with the text.
int LookUpRoom(const char* text) {
    static const char* const kRooms[] = {"lobby", "lab", "stage", ""};
    for (int n = 0; n < static_cast<int>(std::size(kRooms)); ++n)
        if (std::strncmp(kRooms[n], text, std::strlen(text)) == 0) return n + 1;
    return -1;
}

void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    g_folder = testkit::MakeTempDir("arguments_fuzz") + "/";
    platform::ProfileWrite(testkit::SettingsFilePath(), kGeneralSection, kKeyProject, "fuzzproject");
    HoldProfilesInMemory(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size > 4096) return 0;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    args[0] = g_folder + args[0];
    // The project key is there for inputs whose last byte is even.
    if (size > 0 && (data[size - 1] & 1)) WriteProfileString(nullptr, kGeneralSection, kKeyProject, "");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    SetProcessArguments(static_cast<int>(args.size()), argv.data());
    fuzzkit::RunUntilFatal([] {
        LoadConfig();
        (void)ProjectMode();
        (void)BootValue();
        if (const char* prefix = BootRoomNamePrefix(); prefix && std::strlen(prefix) >= kMaxPathLength)
            __builtin_trap();
        ResolveBootRoomName(LookUpRoom);
        (void)BasePath();
        (void)IndexFileName();
    });
    SetProcessArguments(0, nullptr);
    ResetCommandLine();
    ResetDataFileNames();
    ResetSettings();
    fuzzkit::ResetSettingsAndDialogs();
    return 0;
}
