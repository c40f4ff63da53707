// Game data files as a game ships them: the index file and the room files
// are stored with every byte XOR-ed with the data-file mask; loose files of
// project mode and every other file are stored plainly.
#pragma once

#include <cstdint>
#include <string>

#include "system/file_handles.h"
#include "testkit/block_writer.h"

namespace testkit {

// The bytes XOR-ed with mask.
Bytes MaskBytes(const Bytes& bytes, uint8_t mask = kDataFileMask);

// Writes bytes through the mask to the host path (creating or replacing the
// file). Throws std::runtime_error when the file cannot be written.
void WriteMaskedFile(const std::string& hostPath, const Bytes& bytes, uint8_t mask = kDataFileMask);

// Writes bytes unmasked.
void WritePlainFile(const std::string& hostPath, const Bytes& bytes);

// The whole file as stored (no unmasking). Throws when it cannot be read.
Bytes ReadStoredFile(const std::string& hostPath);

}  // namespace testkit
