/*
 * Reads and writes game data files as raw bytes, XOR-masking only on request. Masking twice with
 * the same mask restores the input, so MaskBytes also unmasks.
 */
#include "testkit/masked_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testkit {

Bytes MaskBytes(const Bytes& bytes, uint8_t mask) {
    Bytes out(bytes);
    for (uint8_t& b : out) b ^= mask;
    return out;
}

void WritePlainFile(const std::string& hostPath, const Bytes& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checking after the flush makes both a failed open and a failed write throw.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + hostPath);
}

void WriteMaskedFile(const std::string& hostPath, const Bytes& bytes, uint8_t mask) {
    WritePlainFile(hostPath, MaskBytes(bytes, mask));
}

Bytes ReadStoredFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    // Reads to the end in binary mode, so no byte is translated.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testkit
