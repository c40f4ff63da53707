#include "Libs/Orbenlib/toolini.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/profile_file.h"
#include "platform/win_path.h"

namespace {

struct ToolIniSource {
    std::string file;
    std::string section;
};

ToolIniSource& Source() {
    static ToolIniSource source;
    return source;
}

// The leading decimal number of text, as the C library reads one (blanks,
// then an optional sign, then digits), held to the range of an int.
int LeadingNumber(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

}  // namespace

int TOOLINI_GetInt(const char* key, int defaultValue) {
    const ToolIniSource& source = Source();
    std::string text = std::to_string(defaultValue);
    std::string value;
    if (!source.file.empty() &&
        platform::ProfileRead(platform::HostPath(source.file), source.section, key, &value))
        text = value.substr(0, 1023);
    return LeadingNumber(text);
}

void TOOLINI_SetSourceForTest(const std::string& file, const std::string& section) {
    Source() = {file, section};
}
