// Array packages: a script array glob (header and elements) carried outside
// the resource store as a small "PACK" block tree with an "INFO" block and a
// "DATA" block, the data coded with a byte run-length code. The plug-in gets
// these operations as host services.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kPackageHeaderSize = 32;  // "PACK", "INFO" with its fields, "DATA" header
inline constexpr int32_t kPackageRaw = 0;
inline constexpr int32_t kPackageRunLength = 1;

// Codes length bytes of input into output with the byte run-length code and
// returns the coded length; with output null it only measures.
int32_t PackBytes(uint8_t* output, const uint8_t* input, int32_t length);

// A new package (tracked memory labelled "GlobPackageX") holding the whole
// glob of the array; it belongs to the caller until U32_PACKAGE_Destroy.
uint8_t* U32_PackageArray(int32_t handle);

// A new array made from a package; its handle, or 0 when no array number is
// free. The new array has no variable and no owner. A package in tracked
// memory is read no further than its block; any other is trusted to hold
// the size its header gives.
int32_t U32_UnpackageArray(const uint8_t* package);
// The same for a package known to lie in available bytes: nothing past them
// is read, whatever the package says.
int32_t UnpackageArrayBytes(const uint8_t* package, size_t available);

void U32_PACKAGE_Destroy(uint8_t* package);
// The package's size field, which counts the "PACK" header.
int32_t U32_PACKAGE_GetSize(const uint8_t* package);
