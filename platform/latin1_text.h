// The engine's texts are single-byte (Latin-1); the window system's toolkits
// take UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Latin1ToUtf8(std::string_view text);
// Back from UTF-8: characters beyond Latin-1 and broken sequences become '?'.
std::string Utf8ToLatin1(std::string_view text);

}  // namespace platform
