// The file steps the disc writers share: a file written with its folders,
// and a link to a program put in place of whatever the name held.
#pragma once

#include <filesystem>
#include <string>

#include "testkit/block_writer.h"

namespace testkit {

// Writes bytes to path, making its folders; an existing file is replaced.
void WriteDiscFile(const std::filesystem::path& path, const Bytes& bytes);

// Makes link (and its folders) a symbolic link to target, replacing what
// was there.
void LinkDiscFile(const std::filesystem::path& link, const std::string& target);

}  // namespace testkit
