// Splits arbitrary bytes as a Windows command line, as a script's command to
// start a program is split: any text must split without a crash, and an
// argument line built back from the pieces the usual way must split into the
// same arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

// Quotes an argument so that the runtime's rules give it back unchanged.
std::string Quote(const std::string& arg) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * slashes + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = platform::SplitWindowsCommandLine(line);
    if (args.size() < 2) return 0;
    // The program name takes no escapes: rebuilt only from one without quotes.
    if (args[0].empty() || args[0].find_first_of("\" \t") != std::string::npos) return 0;
    std::string rebuilt = args[0];
    for (size_t i = 1; i < args.size(); ++i) rebuilt += " " + Quote(args[i]);
    if (platform::SplitWindowsCommandLine(rebuilt) != args) __builtin_trap();
    return 0;
}
