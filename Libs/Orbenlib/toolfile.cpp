#include "Libs/Orbenlib/toolfile.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "Libs/Orbenlib/toolmem.h"
#include "platform/file_io.h"
#include "platform/win_path.h"

namespace toolfile_detail {
int traceOn = 0;
}  // namespace toolfile_detail

namespace {

constexpr int kTraceLevel = 5;
int debugOutputSwitch = 0;  // 0: the debugger output (standard error); 1: standard output
// Offsets in the cache are 32-bit: a file of this size or more is not opened.
constexpr int64_t kLargestFile = int64_t(1) << 32;

void VDebugOutput(const char* format, va_list args) {
    FILE* out = debugOutputSwitch == 1 ? stdout : stderr;
    if (!out) return;
    std::vfprintf(out, format, args);
    std::fflush(out);
}

void SetError(TOOLFILE* file, uint32_t flag) {
    TOOLFILE_Trace(2, "TOOLFILE_SetError(%s,0x%08x)\n", file->path.c_str(), flag);
    file->errorFlags |= flag;
}

// The position in the cache window.
uint32_t PositionInCache(const TOOLFILE* file) {
    return uint32_t(file->readNext - file->cache->buffer);
}

// Moves the position in the window; position is at most its length.
void SetPositionInCache(TOOLFILE* file, uint32_t position) {
    file->readNext = file->cache->buffer + position;
}

void FreeRecord(TOOLFILE* file) {
    file->~TOOLFILE();
    TOOLMEM_Free(file);
}

// The stream's size, with its position kept; -1 when it cannot be measured.
int64_t StreamSize(FILE* stream) {
    const off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(stream);
    if (fseeko(stream, here, SEEK_SET) != 0) return -1;
    return end;
}

// Puts a cache in front of a file opened "rb"; on any shortage the file
// stays uncached.
void AttachCache(TOOLFILE* file) {
    const int64_t size = StreamSize(file->stream);
    if (size < 0) return;
    auto* cache = static_cast<TOOLFILE_CACHE*>(TOOLMEM_Calloc(1, sizeof(TOOLFILE_CACHE), "TOOLFILE"));
    if (!cache) return;
    cache->fileSize = uint32_t(size);
    cache->capacity = std::min<uint32_t>(cache->fileSize, TOOLFILE_CACHE_LIMIT);
    cache->ownsBuffer = 1;
    cache->lastCached = -1;
    // An empty file has an empty window: no buffer, and no shortage either.
    if (cache->capacity > 0) {
        cache->buffer = static_cast<uint8_t*>(TOOLMEM_Malloc(cache->capacity, "TOOLFILE"));
        if (!cache->buffer) {
            TOOLMEM_Free(cache);
            return;
        }
    }
    file->cache = cache;
    TOOLFILE_FillCache(file);
}

// The stream of a plain file opened in the C mode given ('r', 'w' or 'a',
// with '+' and 'b' as C takes them), or none. The file is opened without
// waiting and must be a plain file: a FIFO or a device in a picture's place
// fails to open instead of holding the program.
FILE* OpenStream(const std::string& hostPath, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    platform::FileOpenMode how;
    switch (mode[0]) {
        case 'r':
        case 'R':
            how = update ? platform::FileOpenMode::kReadWrite : platform::FileOpenMode::kRead;
            break;
        case 'w':
        case 'W':
            how = platform::FileOpenMode::kCreateTruncate;
            break;
        case 'a':
        case 'A':
            how = platform::FileOpenMode::kCreateReadWrite;
            break;
        default:
            return nullptr;
    }
    const int fd = platform::FileOpen(hostPath, how);
    if (fd < 0) return nullptr;
    // The descriptor is open for reading and writing in the modes that
    // create; the stream takes no more than its mode allows.
    const char* streamMode = how == platform::FileOpenMode::kRead
                                 ? "rb"
                                 : (mode[0] == 'a' || mode[0] == 'A') ? (update ? "a+b" : "ab")
                                                                      : (update || how == platform::FileOpenMode::kReadWrite ? "r+b" : "wb");
    FILE* stream = ::fdopen(fd, streamMode);
    if (!stream) platform::FileClose(fd);
    return stream;
}

}  // namespace

void TOOLFILE_Trace(int level, const char* format, ...) {
    if (toolfile_detail::traceOn != 1 || kTraceLevel < level) return;
    va_list args;
    va_start(args, format);
    VDebugOutput(format, args);
    va_end(args);
}

void DebugOutput(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VDebugOutput(format, args);
    va_end(args);
}

void TOOLFILE_SetTraceForTest(int on) {
    toolfile_detail::traceOn = on;
}

void DebugOutput_SetOutputForTest(int output) {
    debugOutputSwitch = output;
}

TOOLFILE* TOOLFILE_Open(const char* path, const char* mode) {
    TOOLFILE_Trace(0, "Open(%s,%s)\n", path, mode);
    void* memory = TOOLMEM_Calloc(1, sizeof(TOOLFILE), "TOOLFILE");
    if (!memory) return nullptr;
    TOOLFILE* file = new (memory) TOOLFILE{};
    file->path = path;
    const bool cached = strcasecmp(mode, "rb") == 0;
    file->stream = OpenStream(platform::HostPath(path), cached ? "rb" : mode);
    if (!file->stream) {
        FreeRecord(file);
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(file->stream), &st) == 0 && st.st_size >= kLargestFile) {
        std::fclose(file->stream);
        FreeRecord(file);
        return nullptr;
    }
    if (cached) AttachCache(file);
    return file;
}

void TOOLFILE_Close(TOOLFILE* file) {
    if (!file) return;
    TOOLFILE_Trace(0, "Close(%s)\n", file->path.c_str());
    if (file->stream) std::fclose(file->stream);
    if (TOOLFILE_CACHE* cache = file->cache) {
        if (cache->ownsBuffer) TOOLMEM_Free(cache->buffer);
        TOOLMEM_Free(cache);
    }
    FreeRecord(file);
}

uint32_t TOOLFILE_GetError(const TOOLFILE* file) {
    return file->errorFlags;
}

void TOOLFILE_FillCache(TOOLFILE* file) {
    TOOLFILE_CACHE* c = file->cache;
    if (!c) return;
    const int64_t n = std::min<int64_t>(c->capacity, int64_t(c->fileSize) - c->nextRefill);
    if (n < 1) {
        TOOLFILE_Trace(5, "CACHE:(%s) Trying to read %d bytes past end\n", file->path.c_str(), int(-n));
        return;
    }
    if (fseeko(file->stream, off_t(c->nextRefill), SEEK_SET) != 0) SetError(file, TOOLFILE_ERR_SEEK);
    c->firstCached = c->nextRefill;
    c->lastCached = int64_t(c->firstCached) + n - 1;
    const size_t got = std::fread(c->buffer, 1, size_t(n), file->stream);
    c->nextRefill += uint32_t(n);
    TOOLFILE_Trace(5, "CACHE:READ(%s)[0x%08x to 0x%08x]\n", file->path.c_str(), c->firstCached,
                   uint32_t(c->lastCached));
    file->readNext = c->buffer;
    file->readEnd = c->buffer + got;
    if (got < size_t(n)) {
        // The file is shorter than it was at open: the window ends with the
        // bytes that came, and no byte of an earlier window stays in it.
        c->lastCached = int64_t(c->firstCached) + int64_t(got) - 1;
        SetError(file, TOOLFILE_ERR_READ);
    }
}

int32_t TOOLFILE_Read(void* buffer, int32_t count, TOOLFILE* file) {
    TOOLFILE_Trace(5, "Read(%s,%p,%d)\n", file->path.c_str(), buffer, count);
    if (count <= 0) return 0;
    TOOLFILE_CACHE* c = file->cache;
    if (!c) {
        const size_t got = std::fread(buffer, 1, size_t(count), file->stream);
        if (got < size_t(count)) SetError(file, TOOLFILE_ERR_READ);
        return int32_t(got);
    }
    const int64_t position = int64_t(c->firstCached) + PositionInCache(file);
    int64_t wanted = std::min<int64_t>(count, int64_t(c->fileSize) - position);
    if (wanted <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    for (;;) {
        if (file->readNext >= file->readEnd) {
            c->nextRefill = uint32_t(c->lastCached + 1);
            TOOLFILE_FillCache(file);
        }
        const int64_t take = std::min<int64_t>(wanted, file->readEnd - file->readNext);
        if (take <= 0) {
            SetError(file, TOOLFILE_ERR_READ);
            return copied;
        }
        std::memcpy(out + copied, file->readNext, size_t(take));
        file->readNext += take;
        copied += int32_t(take);
        wanted -= take;
        if (wanted == 0) return copied;
    }
}

const uint8_t* TOOLFILE_Window(TOOLFILE* file, uint32_t* count) {
    *count = 0;
    TOOLFILE_CACHE* c = file->cache;
    if (!c || toolfile_detail::traceOn) return nullptr;
    if (file->readNext >= file->readEnd && int64_t(c->firstCached) + PositionInCache(file) < c->fileSize) {
        c->nextRefill = uint32_t(c->lastCached + 1);
        TOOLFILE_FillCache(file);
    }
    if (file->readNext >= file->readEnd) return nullptr;
    *count = uint32_t(file->readEnd - file->readNext);
    return file->readNext;
}

void TOOLFILE_Skip(TOOLFILE* file, uint32_t count) {
    // Never past the window's end: the position stays inside the window.
    if (file->cache) file->readNext += std::min<ptrdiff_t>(count, file->readEnd - file->readNext);
}

void TOOLFILE_Seek(TOOLFILE* file, int32_t offset, int origin) {
    TOOLFILE_Trace(1, "Seek(%s,%d,%d)\n", file->path.c_str(), offset, origin);
    TOOLFILE_CACHE* c = file->cache;
    if (!c) {
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
        if (whence < 0 || fseeko(file->stream, off_t(offset), whence) != 0) SetError(file, TOOLFILE_ERR_SEEK);
        return;
    }
    if (origin < 0 || origin > 2) {
        SetError(file, TOOLFILE_ERR_SEEK);
        return;
    }
    const int64_t base = origin == 1 ? int64_t(TOOLFILE_Tell(file)) : origin == 2 ? int64_t(c->fileSize) : 0;
    int64_t target = base + offset;
    // The last byte is as far as a seek goes; an empty file has only 0.
    const int64_t last = c->fileSize == 0 ? 0 : int64_t(c->fileSize) - 1;
    if (target < 0 || target >= last) target = last;
    if (target < int64_t(c->firstCached) || target > c->lastCached) {
        c->nextRefill = uint32_t(target);
        TOOLFILE_FillCache(file);
    }
    SetPositionInCache(file, uint32_t(target - c->firstCached));
}

uint32_t TOOLFILE_Tell(TOOLFILE* file) {
    if (const TOOLFILE_CACHE* c = file->cache) return c->firstCached + PositionInCache(file);
    const off_t at = ftello(file->stream);
    return at < 0 ? 0 : uint32_t(at);
}

int TOOLFILE_Eof(TOOLFILE* file) {
    if (const TOOLFILE_CACHE* c = file->cache) return TOOLFILE_Tell(file) >= c->fileSize ? 1 : 0;
    return std::feof(file->stream) ? 1 : 0;
}

uint32_t TOOLFILE_Size(TOOLFILE* file) {
    if (const TOOLFILE_CACHE* c = file->cache) return c->fileSize;
    const uint32_t here = TOOLFILE_Tell(file);
    TOOLFILE_Seek(file, 0, 2);
    const uint32_t size = TOOLFILE_Tell(file);
    TOOLFILE_Seek(file, int32_t(here), 0);
    return size;
}

namespace toolfile_detail {

uint8_t ReadByteSlow(TOOLFILE* file) {
    uint8_t byte = 0;
    if (TOOLFILE_Read(&byte, 1, file) != 1) {
        // A byte that is not there reads as 0, and the flags tell.
        if (!(file->errorFlags & TOOLFILE_ERR_READ)) SetError(file, TOOLFILE_ERR_READ);
        return 0;
    }
    return byte;
}

}  // namespace toolfile_detail

uint32_t TOOLFILE_ReadU16BE(TOOLFILE* file) {
    const uint32_t high = TOOLFILE_ReadByte(file);
    return (high << 8) | TOOLFILE_ReadByte(file);
}

uint32_t TOOLFILE_ReadU32BE(TOOLFILE* file) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | TOOLFILE_ReadByte(file);
    return value;
}

uint8_t* TOOLFILE_ReadAlloc(int32_t count, TOOLFILE* file) {
    if (count < 0) return nullptr;
    auto* block = static_cast<uint8_t*>(TOOLMEM_Calloc(size_t(count > 0 ? count : 1), 1, "TOOLFILE"));
    if (!block) return nullptr;
    TOOLFILE_Read(block, count, file);
    return block;
}
