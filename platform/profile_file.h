// INI ("profile") files: the private-profile reads and writes the system's
// settings go through. Sections and keys match without regard to letter case,
// a key that is present with an empty value is told apart from a missing key,
// and a write changes only the one line it concerns.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Looks up key in section of the file at hostPath. Returns true and stores the
// value (surrounding blanks removed) when the key is present, even when the
// value is empty; false when the file, the section or the key is missing.
bool ProfileRead(const std::string& hostPath, std::string_view section, std::string_view key,
                 std::string* value);

// Stores key=value in section, creating the file, the section or the key as
// needed and keeping every other line as it was. Returns false when the file
// cannot be written.
bool ProfileWrite(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value);

}  // namespace platform
