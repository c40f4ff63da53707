// The library's file layer: a C stream opened for reading, with a read
// cache of up to 1 MB in front of it for files opened "rb", error flags
// that only grow instead of an error from each call, and a trace of every
// call. Paths are Windows-style and mapped to the host when the file opens.
//
// Reads at the end of a cached file return fewer bytes (or none) and set no
// flag; a short read of an uncached file sets TOOLFILE_ERR_READ. The single
// byte readers read a byte that is not there as 0 and set TOOLFILE_ERR_READ,
// so that a truncated picture never loads as a success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr uint32_t TOOLFILE_ERR_READ = 0x80000002;
inline constexpr uint32_t TOOLFILE_ERR_SEEK = 0x80000004;
// The largest cache window.
inline constexpr uint32_t TOOLFILE_CACHE_LIMIT = 0x100000;

struct TOOLFILE_CACHE {
    uint32_t nextRefill;    // file offset where the next refill starts
    uint32_t fileSize;
    uint32_t firstCached;   // file offset of the window's first byte
    int64_t lastCached;     // and of its last (inclusive); first - 1 when empty
    uint32_t capacity;      // the file size, at most TOOLFILE_CACHE_LIMIT
    int32_t ownsBuffer;     // 1: the buffer is freed with the cache
    uint8_t* buffer;
};

struct TOOLFILE {
    // The cache window's bytes, kept in the file record itself so that a
    // byte read loads two pointers and the byte: readNext is the file's
    // position (firstCached + readNext - buffer), readEnd the end of the
    // bytes that the last refill brought (buffer + their count). Both stay
    // within the window; both are null without a cache.
    const uint8_t* readNext;
    const uint8_t* readEnd;
    TOOLFILE_CACHE* cache;  // none for files not opened "rb", or when memory was short
    uint32_t errorFlags;
    std::string path;       // as given to TOOLFILE_Open, for the trace
    FILE* stream;
};

// A new file, or none when the record cannot be allocated, the stream does
// not open or the file is 4 GB or more. Mode "rb" (in any letter case) gets a
// cache.
TOOLFILE* TOOLFILE_Open(const char* path, const char* mode);
void TOOLFILE_Close(TOOLFILE* file);
uint32_t TOOLFILE_GetError(const TOOLFILE* file);
uint32_t TOOLFILE_Tell(TOOLFILE* file);
// origin 0 start, 1 current, 2 end. On a cached file a target at or past
// size - 1 (a negative one too) becomes size - 1; on an empty one, 0.
void TOOLFILE_Seek(TOOLFILE* file, int32_t offset, int origin);
int TOOLFILE_Eof(TOOLFILE* file);
uint32_t TOOLFILE_Size(TOOLFILE* file);
// Copies up to count bytes; answers how many.
int32_t TOOLFILE_Read(void* buffer, int32_t count, TOOLFILE* file);
uint32_t TOOLFILE_ReadU16BE(TOOLFILE* file);
uint32_t TOOLFILE_ReadU32BE(TOOLFILE* file);
// A new block (TOOLMEM_Free) of count bytes filled by TOOLFILE_Read, or none
// when memory is short.
uint8_t* TOOLFILE_ReadAlloc(int32_t count, TOOLFILE* file);
// The bytes of a cached file from the current position to the end of the
// cache window, refilled first when the window is used up; *count gets how
// many (0 at the end of the file, or for an uncached file). A loader scans
// them in blocks and moves on with TOOLFILE_Skip (count at most *count).
const uint8_t* TOOLFILE_Window(TOOLFILE* file, uint32_t* count);
void TOOLFILE_Skip(TOOLFILE* file, uint32_t count);
// Refills the cache from its next refill offset.
void TOOLFILE_FillCache(TOOLFILE* file);

// The trace: written through DebugOutput when it is switched on and the
// trace level (5) is at least level. Off in the programs.
void TOOLFILE_Trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats a text for the debugger output: standard error (output switch 0,
// the programs' setting) or standard output (switch 1).
void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test hooks: the trace switch (0 off) and the output switch of DebugOutput.
void TOOLFILE_SetTraceForTest(int on);
void DebugOutput_SetOutputForTest(int output);

namespace toolfile_detail {
extern int traceOn;
uint8_t ReadByteSlow(TOOLFILE* file);
}  // namespace toolfile_detail

// The next byte, 0 when there is none (with TOOLFILE_ERR_READ set). Inline:
// the loaders read whole pictures a byte at a time, and a byte inside the
// cache window costs a compare of the two window pointers, a test of the
// trace switch and the byte's load.
inline uint8_t TOOLFILE_ReadByte(TOOLFILE* file) {
    if (file->readNext < file->readEnd && !toolfile_detail::traceOn) return *file->readNext++;
    return toolfile_detail::ReadByteSlow(file);
}
