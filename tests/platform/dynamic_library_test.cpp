#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/fifo_guard.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;

// What is in a library's place and what the reason for refusing it says:
// never a wait for a FIFO's writer; the loader's own reason for a file that
// is no library, and the name of what was refused.
TEST(DynamicLibraryTest, WhatIsNoLoadableLibraryIsRefusedWithItsReason) {
    const std::string folder = testkit::MakeTempDir("dynamic_library");
    struct Case {
        const char* name;
        const char* contents;  // nullptr: a FIFO; "": a folder; "-": nothing
        const char* reason;
    };
    const Case cases[] = {
        {"fifo.u32", nullptr, "not a plain file"},
        {"folder.u32", "", "Is a directory"},
        {"missing.u32", "-", "No such file or directory"},
        {"text.u32", "this is no library, only text that is long enough to pass for a header of one\n",
         "invalid ELF header"},
        {"short.u32", "\x7f" "ELF", "file too short"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        if (!c.contents)
            ASSERT_TRUE(testkit::MakeFifo(path));
        else if (c.contents[0] == '\0')
            fs::create_directory(path);
        else if (c.contents[0] != '-')
            std::ofstream(path, std::ios::binary) << c.contents;
        testkit::FifoGuard guard(path);
        std::string why;
        EXPECT_EQ(platform::OpenLibrary(path, &why), nullptr) << c.name;
        EXPECT_FALSE(guard.Freed()) << c.name;
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

}  // namespace
