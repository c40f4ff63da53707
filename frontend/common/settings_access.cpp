/*
 * Implements the profile reads on top of platform::ProfileSnapshot. A ProfileReader maps the
 * file's Windows text once, and each Text, Path or Number read looks in its snapshot. The free Get
 * functions build a fresh reader for every call, so each call takes the file's current text.
 * Writes and deletions map the path and go straight to platform::ProfileWrite or ProfileDeleteKey.
 */
#include "frontend/common/settings_access.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "frontend/common/host_paths.h"
#include "platform/profile_file.h"

namespace frontend {
namespace {

// What a caller's buffer of maxLength characters and a terminating zero
// would hold of text.
std::string Cut(std::string text, size_t maxLength) {
    // Example: "ab\0cd" with maxLength 10 gives "ab"; "abcdef" with maxLength 4 gives "abcd". npos
    // from find is the largest value, so it never wins the min.
    text.resize(std::min(text.find('\0'), std::min(text.size(), maxLength)));
    return text;
}

int LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), int64_t{INT_MAX} + 1);
    if (negative) n = -n;
    return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

}  // namespace

// HostPathOf gives an empty path for an empty text or one holding a zero byte, and the snapshot is
// built with whatever it returns.
ProfileReader::ProfileReader(std::string_view file) : snapshot_(HostPathOf(file)) {}

bool ProfileReader::Read(std::string_view section, std::string_view key, std::string* value) const {
    return snapshot_.Read(section, key, value);
}

std::string ProfileReader::Text(std::string_view section, std::string_view key, std::string_view defaultText,
                                size_t maxLength) const {
    std::string value;
    // Only a failed read takes defaultText, and the default is cut to maxLength like a read value.
    if (!Read(section, key, &value)) value.assign(defaultText);
    return Cut(std::move(value), maxLength);
}

std::string ProfileReader::Path(std::string_view section, std::string_view key, size_t maxLength) const {
    return WindowsText(Text(section, key, "", maxLength));
}

int ProfileReader::Number(std::string_view section, std::string_view key, int defaultValue) const {
    std::string value;
    if (!Read(section, key, &value)) return defaultValue;
    // The value is first cut as an option text would be, so digits beyond kOptionTextLength
    // characters are never read.
    return LeadingNumber(Cut(std::move(value), kOptionTextLength));
}

std::string GetProfileText(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultText, size_t maxLength) {
    return ProfileReader(file).Text(section, key, defaultText, maxLength);
}

std::string GetProfilePath(std::string_view file, std::string_view section, std::string_view key,
                           size_t maxLength) {
    return ProfileReader(file).Path(section, key, maxLength);
}

int GetProfileNumber(std::string_view file, std::string_view section, std::string_view key,
                     int defaultValue) {
    return ProfileReader(file).Number(section, key, defaultValue);
}

bool PutProfileText(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) {
    std::string host = HostPathOf(file);
    // An unmappable file or an empty key gives false before the platform writer is called.
    return !host.empty() && !key.empty() && platform::ProfileWrite(host, section, key, value);
}

bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key) {
    std::string host = HostPathOf(file);
    return !host.empty() && platform::ProfileDeleteKey(host, section, key);
}

}  // namespace frontend
