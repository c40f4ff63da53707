/*
 * Sets advancedSwitch for an argument "/a", "-a", "/A" or "-A"; every other argument has no
 * effect.
 */
#include "frontend/installer/installer_command_line.h"

namespace installer {

void CInstallerCommandLineInfo::ParseParam(std::string_view param, bool isFlag, bool /*isLast*/) {
    if (isFlag && param.size() == 1 && (param[0] == 'a' || param[0] == 'A')) advancedSwitch = true;
}

void CInstallerCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view param = argv[i];
        // An empty argument is no flag; "-ab" becomes "ab" and sets nothing.
        const bool isFlag = !param.empty() && (param[0] == '/' || param[0] == '-');
        if (isFlag) param.remove_prefix(1);
        ParseParam(param, isFlag, i == argc - 1);
    }
}

}  // namespace installer
