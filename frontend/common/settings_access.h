// The disc programs' reads and writes of their options files and of the
// shared settings file "zvgames.ini", with the private-profile rules of
// platform/profile_file.h. Files are named by Windows-style texts (see
// host_paths.h); a read gives at most as many characters as its caller's
// buffer held, and stops at a zero byte as such a buffer did.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/profile_file.h"

namespace frontend {

// The lengths the programs read texts with: paths, option values, and the
// installer's option texts.
inline constexpr size_t kPathTextLength = 259;
inline constexpr size_t kOptionTextLength = 1023;
inline constexpr size_t kLongTextLength = 2047;

// The value of key in section of file, or defaultText when the file, the
// section or the key is missing; cut to maxLength characters.
std::string GetProfileText(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultText, size_t maxLength);

// The same for a path text: each "/" becomes "\".
std::string GetProfilePath(std::string_view file, std::string_view section, std::string_view key,
                           size_t maxLength);

// The decimal number at the start of the value (blanks and a sign allowed,
// held at the limits of an int), 0 when the value does not start with one,
// defaultValue when the key is missing.
int GetProfileNumber(std::string_view file, std::string_view section, std::string_view key, int defaultValue);

// The same reads of one file, for a caller that reads many keys of it in one
// go (the installer's component lists): its host path is found and its text
// taken once, when the reader is made, and every read looks in that text. A
// reader made later sees any change of the file since.
class ProfileReader {
public:
    explicit ProfileReader(std::string_view file);
    std::string Text(std::string_view section, std::string_view key, std::string_view defaultText,
                     size_t maxLength) const;
    std::string Path(std::string_view section, std::string_view key, size_t maxLength) const;
    int Number(std::string_view section, std::string_view key, int defaultValue) const;

private:
    bool Read(std::string_view section, std::string_view key, std::string* value) const;
    platform::ProfileSnapshot snapshot_;
};

// Writes key=value; false when the file cannot be written.
bool PutProfileText(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value);

// Removes key from section; a key that is not there is success.
bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key);

}  // namespace frontend
