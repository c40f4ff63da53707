// Reads arbitrary text as the installer's options file: the component
// groups and their files must come out of any text without a crash or a
// hang, and every file name the installer would use, joined to a
// destination and made canonical, must stay inside that destination.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/installer/component_groups.h"
#include "platform/profile_file.h"
#include "testkit/test_env.h"

namespace {

// The disc folder lives in the run's own temporary folder; nothing is
// recorded in it and no default folder exists, so the checks write nothing.
const std::string& Folder() {
    static const std::string folder = [] {
        testkit::InstallTestEnvironment();
        return testkit::MakeTempDir("installer_options_fuzz");
    }();
    return folder;
}

// Writes the input as the options file. The file is stamped long ago: a
// file changed in the current clock tick is read again by every reader of it
// (it may still be being written), and each input's file would be.
void WriteOptionsFile(const uint8_t* data, size_t size) {
    FILE* f = std::fopen((Folder() + "/game.inf").c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fflush(f);
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::futimens(fileno(f), times);
    std::fclose(f);
}

void ReadAndCheckGroups() {
    installer::InstallerContext context;
    if (!installer::MakeInstallerContext(context, frontend::WindowsText(Folder()), "game")) return;
    context.defaultInstallDir = frontend::WindowsText(Folder()) + "\\none\\";
    installer::ReadComponentGroups(context);
    constexpr std::string_view kDestination = "C:\\Games\\dest";
    for (const installer::ComponentGroup& group : context.groups)
        for (const installer::ComponentFile& file : group.files) {
            if (!installer::IsInstallableName(file.name)) continue;
            std::string joined;
            if (!frontend::JoinPath(joined, kDestination, file.name)) continue;
            if (joined.size() <= kDestination.size() || joined.compare(0, kDestination.size(), kDestination) != 0 ||
                joined[kDestination.size()] != '\\')
                __builtin_trap();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteOptionsFile(data, size);
    // What was parsed of the last input's file goes first (its stamp may
    // match this one's), and nothing parsed stays after the input: the
    // fuzzer runs an input again for its leak check whenever the input ends
    // with more allocations than it began with.
    platform::ForgetProfileFiles();
    ReadAndCheckGroups();
    platform::ForgetProfileFiles();
    return 0;
}
