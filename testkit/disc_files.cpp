/*
 * Both steps first create the parent folders, so a path inside a new folder works.
 */
#include "testkit/disc_files.h"

#include <fstream>
#include <system_error>

namespace testkit {

namespace fs = std::filesystem;

void WriteDiscFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void LinkDiscFile(const fs::path& link, const std::string& target) {
    fs::create_directories(link.parent_path());
    std::error_code ec;
    // create_symlink fails where the name already exists, so the old entry is removed first; its
    // error is ignored, so a missing name is no failure.
    fs::remove(link, ec);
    fs::create_symlink(target, link);
}

}  // namespace testkit
