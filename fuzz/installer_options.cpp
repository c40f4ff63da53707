// Reads arbitrary text as the installer's options file: the component
// groups and their files must come out of any text without a crash or a
// hang, and every file name the installer would use, joined to a
// destination and made canonical, must stay inside that destination.
#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/installer/component_groups.h"
#include "platform/profile_file.h"
#include "testkit/test_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The disc folder lives in the run's own temporary folder; nothing is
    // recorded in it and no default folder exists, so the checks write
    // nothing.
    static const std::string folder = [] {
        testkit::InstallTestEnvironment();
        return testkit::MakeTempDir("installer_options_fuzz");
    }();
    if (FILE* f = std::fopen((folder + "/game.inf").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    platform::ForgetProfileFiles();
    installer::InstallerContext context;
    if (!installer::MakeInstallerContext(context, frontend::WindowsText(folder), "game")) return 0;
    context.defaultInstallDir = frontend::WindowsText(folder) + "\\none\\";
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
    return 0;
}
