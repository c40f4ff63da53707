// The installer's command line: a switch ("/" or "-" before it) that is "a"
// in either case asks for the install dialog in its advanced layout even
// when the game is installed. Every other parameter is ignored.
#pragma once

#include <string_view>

namespace installer {

class CInstallerCommandLineInfo {
public:
    // One parameter: isFlag when it was given with "/" or "-" (which param
    // then no longer holds).
    void ParseParam(std::string_view param, bool isFlag, bool isLast);
    // Each of the arguments after the program's name through ParseParam.
    void ParseCommandLine(int argc, const char* const* argv);

    bool advancedSwitch = false;
};

}  // namespace installer
