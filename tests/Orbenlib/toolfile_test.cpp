/*
 * Tests of a buffered file reader that keeps up to TOOLFILE_CACHE_LIMIT bytes of a file in memory
 * and refills that window as the position moves past it. They cover opening, seeking with clamped
 * positions, reads that cross a window's end, the direct window and skip interface used by block
 * scanners, the different error flags of cached and uncached reads, refused opens, and the trace
 * text. Each test writes its files into a temporary directory made in SetUp. TearDown turns the
 * global trace and output switches off and checks that no TOOLMEM allocation is still live.
 */
#include "Libs/Orbenlib/toolfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Libs/Orbenlib/toolmem.h"
#include "testkit/fifo_guard.h"
#include "testkit/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that differ from their neighbours and from those a window away.
Bytes Pattern(size_t size) {
    Bytes b(size);
    // The i / 251 and i >> 12 terms change the sequence as the offset grows, so bytes one 1 MB
    // window apart differ and a read from the wrong window shows up.
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i * 131 + i / 251) ^ (i >> 12));
    return b;
}

class ToolFileTest : public testing::Test {
protected:
    void SetUp() override { dir_ = testkit::MakeTempDir("toolfile"); }
    // Both switches are process-wide, so they are reset here even when a test fails before
    // switching them off itself.
    void TearDown() override {
        TOOLFILE_SetTraceForTest(0);
        DebugOutput_SetOutputForTest(0);
        EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // An empty byte vector creates the file without any write call.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir_;
};

TEST_F(ToolFileTest, AnEmptyFileOpensAndReadsNothingWithoutAFlag) {
    const std::string path = Write("empty.pcx", {});
    TOOLFILE* f = TOOLFILE_Open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->cache, nullptr);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(TOOLFILE_Read(buffer, 4, f), 0);
    EXPECT_EQ(TOOLFILE_GetError(f), 0u);
    EXPECT_EQ(TOOLFILE_Size(f), 0u);
    EXPECT_NE(TOOLFILE_Eof(f), 0);
    // Origins 0, 1 and 2 count from the start, the current position and the end; in a file of 0
    // bytes, every target, ahead or behind, clamps to 0 and sets no error.
    for (int origin = 0; origin <= 2; ++origin) {
        TOOLFILE_Seek(f, 5, origin);
        EXPECT_EQ(TOOLFILE_Tell(f), 0u) << "origin " << origin;
        TOOLFILE_Seek(f, -5, origin);
        EXPECT_EQ(TOOLFILE_Tell(f), 0u) << "origin " << origin;
    }
    EXPECT_EQ(TOOLFILE_GetError(f), 0u);
    // A single byte that is not there reads as 0 and tells.
    EXPECT_EQ(TOOLFILE_ReadByte(f), 0);
    EXPECT_EQ(TOOLFILE_GetError(f), TOOLFILE_ERR_READ);
    TOOLFILE_Close(f);
}

TEST_F(ToolFileTest, SeeksOfACachedFile) {
    const Bytes bytes = Pattern(2000);
    const std::string path = Write("seek.pcx", bytes);
    TOOLFILE* f = TOOLFILE_Open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Targets are clamped to the last byte rather than to the size, so Seek(2000, 0) gives 1999. A
    // target below 0 reached through origin 0 or 1 also lands on 1999: Seek(-1, 0), and 60 - 61
    // from the previous case, both give 1999, while Seek(-2000, 2) lands exactly on 0.
    struct Case {
        int32_t offset;
        int origin;
        uint32_t expected;
    };
    // Cases run in order: origin 1 counts from the previous case's end.
    const Case cases[] = {
        {-768, 2, 1232}, {2000, 0, 1999}, {1998, 0, 1998}, {1999, 0, 1999}, {0, 0, 0},
        {100, 1, 100},   {-40, 1, 60},    {-61, 1, 1999},  {-1, 0, 1999},   {0, 2, 1999},
        {-2000, 2, 0},   {5000, 1, 1999},
    };
    for (const Case& c : cases) {
        TOOLFILE_Seek(f, c.offset, c.origin);
        EXPECT_EQ(TOOLFILE_Tell(f), c.expected) << "Seek(" << c.offset << ", " << c.origin << ")";
        EXPECT_EQ(TOOLFILE_ReadByte(f), bytes[c.expected]) << "Seek(" << c.offset << ", " << c.origin << ")";
        // Undoes the ReadByte's advance so the position stays at the case's expected value, which
        // the next origin-1 case counts from.
        TOOLFILE_Seek(f, -1, 1);
    }
    EXPECT_EQ(TOOLFILE_GetError(f), 0u);
    TOOLFILE_Close(f);
}

// A file past the cache's 1 MB is read in windows; reads across a window's
// end refill and go on, whether by blocks, bytes or after a seek.
TEST_F(ToolFileTest, ReadsAcrossTheWindowEnd) {
    const Bytes bytes = Pattern(TOOLFILE_CACHE_LIMIT + 1000);
    const std::string path = Write("large.lbm", bytes);
    TOOLFILE* f = TOOLFILE_Open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cache->capacity, TOOLFILE_CACHE_LIMIT);
    EXPECT_EQ(TOOLFILE_Size(f), bytes.size());

    // The 30-byte read starts 10 bytes before the first window's end: 10 bytes come from that
    // window and 20 from the refill, leaving the position at the limit plus 20.
    TOOLFILE_Seek(f, TOOLFILE_CACHE_LIMIT - 10, 0);
    Bytes got(30);
    EXPECT_EQ(TOOLFILE_Read(got.data(), 30, f), 30);
    EXPECT_EQ(got, Bytes(bytes.begin() + TOOLFILE_CACHE_LIMIT - 10, bytes.begin() + TOOLFILE_CACHE_LIMIT + 20));
    EXPECT_EQ(TOOLFILE_Tell(f), TOOLFILE_CACHE_LIMIT + 20);

    // The whole file in reads of an odd size, then byte by byte.
    TOOLFILE_Seek(f, 0, 0);
    Bytes all;
    // An odd read size such as 4093 makes reads end at varying offsets, so one read straddles the
    // window boundary at an unaligned point; the loop stops when Read returns 0.
    Bytes piece(4093);
    while (const int32_t n = TOOLFILE_Read(piece.data(), int32_t(piece.size()), f))
        all.insert(all.end(), piece.begin(), piece.begin() + n);
    EXPECT_TRUE(all == bytes);
    EXPECT_NE(TOOLFILE_Eof(f), 0);
    TOOLFILE_Seek(f, 0, 0);
    all.clear();
    while (!TOOLFILE_Eof(f)) all.push_back(TOOLFILE_ReadByte(f));
    EXPECT_TRUE(all == bytes);
    // Reading on at the end gives nothing and sets no flag.
    EXPECT_EQ(TOOLFILE_Read(got.data(), 30, f), 0);
    EXPECT_EQ(TOOLFILE_GetError(f), 0u);
    TOOLFILE_Close(f);
}

// The window that the block scanners read: its bytes from the position on,
// a skip that moves along it (never past its end), then the next window.
TEST_F(ToolFileTest, WindowAndSkip) {
    const Bytes bytes = Pattern(TOOLFILE_CACHE_LIMIT + 1000);
    const std::string path = Write("window.pcx", bytes);
    TOOLFILE* f = TOOLFILE_Open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    TOOLFILE_Seek(f, 100, 0);
    uint32_t count = 0;
    const uint8_t* p = TOOLFILE_Window(f, &count);
    // Asking for the window does not refill it, so from position 100 it holds only the first
    // window's remaining bytes: the limit minus 100.
    ASSERT_EQ(count, TOOLFILE_CACHE_LIMIT - 100);
    EXPECT_EQ(p[0], bytes[100]);
    EXPECT_EQ(p[count - 1], bytes[TOOLFILE_CACHE_LIMIT - 1]);
    TOOLFILE_Skip(f, 7);
    EXPECT_EQ(TOOLFILE_Tell(f), 107u);
    EXPECT_EQ(TOOLFILE_ReadByte(f), bytes[107]);
    // From 108, a skip of count + 50 would pass the window's end, so it stops exactly at the
    // limit.
    TOOLFILE_Skip(f, count + 50);
    EXPECT_EQ(TOOLFILE_Tell(f), TOOLFILE_CACHE_LIMIT);
    p = TOOLFILE_Window(f, &count);
    ASSERT_EQ(count, 1000u);
    EXPECT_EQ(p[0], bytes[TOOLFILE_CACHE_LIMIT]);
    TOOLFILE_Skip(f, 1000);
    // At the end of the file, Window returns nullptr with a count of 0 and sets no error.
    EXPECT_EQ(TOOLFILE_Window(f, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(TOOLFILE_Eof(f), 0);
    EXPECT_EQ(TOOLFILE_GetError(f), 0u);
    TOOLFILE_Close(f);
}

TEST_F(ToolFileTest, ShortReadsAndTheirFlags) {
    const Bytes bytes = Pattern(10);
    const std::string path = Write("short.pcx", bytes);

    // Uncached ("r"): a short read sets the flag.
    TOOLFILE* plain = TOOLFILE_Open(path.c_str(), "r");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->cache, nullptr);
    EXPECT_EQ(TOOLFILE_Size(plain), 10u);
    EXPECT_EQ(TOOLFILE_Tell(plain), 0u);
    Bytes got(16);
    EXPECT_EQ(TOOLFILE_Read(got.data(), 16, plain), 10);
    EXPECT_EQ(TOOLFILE_GetError(plain), TOOLFILE_ERR_READ);
    EXPECT_NE(TOOLFILE_Eof(plain), 0);
    TOOLFILE_Close(plain);

    // Cached: the same read returns fewer bytes without a flag ...
    TOOLFILE* f = TOOLFILE_Open(path.c_str(), "RB");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->cache, nullptr);
    EXPECT_EQ(TOOLFILE_Read(got.data(), 16, f), 10);
    EXPECT_EQ(TOOLFILE_GetError(f), 0u);
    // ... but a value read past the end has the bytes there, then zeros,
    // and the flag.
    TOOLFILE_Seek(f, -2, 2);
    EXPECT_EQ(TOOLFILE_ReadU32BE(f), (uint32_t(bytes[8]) << 24) | (uint32_t(bytes[9]) << 16));
    EXPECT_EQ(TOOLFILE_GetError(f), TOOLFILE_ERR_READ);
    TOOLFILE_Seek(f, 3, 0);
    EXPECT_EQ(TOOLFILE_ReadU16BE(f), (uint32_t(bytes[3]) << 8) | bytes[4]);
    // After the 16-bit read at 3, the position is 5. The block is a TOOLMEM allocation, so it is
    // freed with TOOLMEM_Free, or TearDown's leak check fails.
    uint8_t* block = TOOLFILE_ReadAlloc(5, f);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bytes(block, block + 5), Bytes(bytes.begin() + 5, bytes.end()));
    TOOLMEM_Free(block);
    TOOLFILE_Close(f);

    // A fresh handle has no flag yet, so the flag checked below comes only from the 16-bit read at
    // the last byte, which puts byte 9 in the high half.
    TOOLFILE* last = TOOLFILE_Open(path.c_str(), "rb");
    TOOLFILE_Seek(last, 9, 0);
    EXPECT_EQ(TOOLFILE_ReadU16BE(last), uint32_t(bytes[9]) << 8);
    EXPECT_EQ(TOOLFILE_GetError(last), TOOLFILE_ERR_READ);
    TOOLFILE_Close(last);
}

TEST_F(ToolFileTest, OpenFailures) {
    // The file is written as "Menu.PCX" but opened with a backslash and a lower-case name; f->path
    // keeps the name exactly as it was given.
    const std::string path = Write("Menu.PCX", Pattern(64));
    // The path is Windows-style: either separator, any letter case.
    std::string windows = dir_ + "\\menu.pcx";
    TOOLFILE* f = TOOLFILE_Open(windows.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->path, windows);
    EXPECT_EQ(TOOLFILE_Size(f), 64u);
    TOOLFILE_Close(f);

    EXPECT_EQ(TOOLFILE_Open((dir_ + "/missing.pcx").c_str(), "rb"), nullptr);
    // Only a plain file opens, and a FIFO is never waited for.
    const std::string fifo = dir_ + "/fifo.pcx";
    ASSERT_TRUE(testkit::MakeFifo(fifo));
    {
        testkit::FifoGuard guard(fifo);
        // Read-write and append modes are refused as well as read modes, and a directory is
        // refused too.
        for (const char* mode : {"rb", "r", "r+b", "a"}) EXPECT_EQ(TOOLFILE_Open(fifo.c_str(), mode), nullptr) << mode;
        EXPECT_EQ(TOOLFILE_Open(dir_.c_str(), "rb"), nullptr);
        EXPECT_FALSE(guard.Freed());
    }
    // When the first allocation fails, no file is returned at all.
    TOOLMEM_FailAfter(1);
    EXPECT_EQ(TOOLFILE_Open(path.c_str(), "rb"), nullptr);
    // Without memory for the cache or its buffer, the file stays uncached.
    for (int n : {2, 3}) {
        TOOLMEM_FailAfter(n);
        TOOLFILE* uncached = TOOLFILE_Open(path.c_str(), "rb");
        // The failure is reset before any further calls, so ReadByte and Close run with memory
        // available.
        TOOLMEM_FailAfter(0);
        ASSERT_NE(uncached, nullptr);
        EXPECT_EQ(uncached->cache, nullptr);
        EXPECT_EQ(TOOLFILE_ReadByte(uncached), Pattern(64)[0]);
        TOOLFILE_Close(uncached);
    }
    // 4 GB or more: the cache's offsets would not hold it.
    const std::string huge = dir_ + "/huge.lbm";
    FILE* h = std::fopen(huge.c_str(), "wb");
    // ftruncate makes a file of exactly 4 GB without writing any data; both cached and uncached
    // opens refuse it.
    ASSERT_EQ(ftruncate(fileno(h), off_t(1) << 32), 0);
    std::fclose(h);
    EXPECT_EQ(TOOLFILE_Open(huge.c_str(), "rb"), nullptr);
    EXPECT_EQ(TOOLFILE_Open(huge.c_str(), "r"), nullptr);
    std::remove(huge.c_str());
}

TEST_F(ToolFileTest, TraceTexts) {
    const std::string small = Write("trace.pcx", Pattern(2000));
    const std::string large = Write("trace.lbm", Pattern(TOOLFILE_CACHE_LIMIT + 1000));
    const std::string empty = Write("trace.bbm", {});
    // Tracing is on for every call below, and each trace line goes to stderr.
    TOOLFILE_SetTraceForTest(1);
    testing::internal::CaptureStderr();
    TOOLFILE* f = TOOLFILE_Open(small.c_str(), "rb");
    TOOLFILE_Seek(f, -768, 2);
    uint8_t buffer[4];
    TOOLFILE_Read(buffer, 4, f);
    TOOLFILE_Close(f);
    TOOLFILE* g = TOOLFILE_Open(large.c_str(), "rb");
    TOOLFILE_Seek(g, 0x100010, 0);
    TOOLFILE_Close(g);
    TOOLFILE* e = TOOLFILE_Open(empty.c_str(), "rb");
    TOOLFILE_Close(e);
    TOOLFILE* r = TOOLFILE_Open(empty.c_str(), "r");
    TOOLFILE_Read(buffer, 1, r);
    TOOLFILE_Close(r);
    const std::string text = testing::internal::GetCapturedStderr();

    char read[200];
    std::snprintf(read, sizeof read, "Read(%s,%p,4)\n", small.c_str(), static_cast<void*>(buffer));
    char readEmpty[200];
    std::snprintf(readEmpty, sizeof readEmpty, "Read(%s,%p,1)\n", empty.c_str(), static_cast<void*>(buffer));
    // The CACHE:READ ranges are inclusive: 2000 bytes give 0x000007cf. For the large file, the
    // seek to 0x100010 refills from that position itself up to the file's last byte, 0x001003e7,
    // not from a window boundary. The seek and read inside the small file's cache cause no refill
    // line. The read address is printed with %p, so the expected lines use the same formatting.
    const std::string expected = "Open(" + small + ",rb)\n" +
                                 "CACHE:READ(" + small + ")[0x00000000 to 0x000007cf]\n" +
                                 "Seek(" + small + ",-768,2)\n" + read +
                                 "Close(" + small + ")\n" +
                                 "Open(" + large + ",rb)\n" +
                                 "CACHE:READ(" + large + ")[0x00000000 to 0x000fffff]\n" +
                                 "Seek(" + large + ",1048592,0)\n" +
                                 "CACHE:READ(" + large + ")[0x00100010 to 0x001003e7]\n" +
                                 "Close(" + large + ")\n" +
                                 "Open(" + empty + ",rb)\n" +
                                 "CACHE:(" + empty + ") Trying to read 0 bytes past end\n" +
                                 "Close(" + empty + ")\n" +
                                 "Open(" + empty + ",r)\n" + readEmpty +
                                 "TOOLFILE_SetError(" + empty + ",0x80000002)\n" +
                                 "Close(" + empty + ")\n";
    EXPECT_EQ(text, expected);

    // Switched on while a file is open, its byte reads are traced reads,
    // and they still give the bytes in order.
    TOOLFILE_SetTraceForTest(0);
    const Bytes pattern = Pattern(2000);
    TOOLFILE* b = TOOLFILE_Open(small.c_str(), "rb");
    EXPECT_EQ(TOOLFILE_ReadByte(b), pattern[0]);
    // Tracing is switched on while the handle is open; the three lines come from one ReadByte and
    // the two bytes of ReadU16BE.
    TOOLFILE_SetTraceForTest(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(TOOLFILE_ReadByte(b), pattern[1]);
    EXPECT_EQ(TOOLFILE_ReadU16BE(b), (uint32_t(pattern[2]) << 8) | pattern[3]);
    const std::string reads = testing::internal::GetCapturedStderr();
    // One "Read(path,<address>,1)" line a byte.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = reads.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(reads.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << reads;
    for (const std::string& line : lines) {
        // rfind(..., 0) == 0 tests the prefix; the address between the prefix and ",1)" varies, so
        // it is not compared.
        EXPECT_EQ(line.rfind("Read(" + small + ",0x", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(",1)")) << line;
    }
    TOOLFILE_SetTraceForTest(0);
    // Switching tracing off again does not lose the position: the next byte is still byte 4.
    EXPECT_EQ(TOOLFILE_ReadByte(b), pattern[4]);
    TOOLFILE_Close(b);

    // Off, nothing is written; output switch 1 writes to standard output.
    TOOLFILE_SetTraceForTest(0);
    testing::internal::CaptureStderr();
    TOOLFILE_Close(TOOLFILE_Open(small.c_str(), "rb"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // TearDown sets this output switch back to 0.
    DebugOutput_SetOutputForTest(1);
    testing::internal::CaptureStdout();
    DebugOutput("%s=%d\n", "level", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level=5\n");
}

}  // namespace
