#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testkit/test_env.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ProfileFileTest : public testing::Test {
protected:
    std::string path = testkit::MakeTempDir("profile") + "/test.ini";
};

TEST_F(ProfileFileTest, SectionsAndKeysMatchWithoutCaseAndEmptyValuesAreTold) {
    WriteAll(path, "; comment=1\n[Game]\nHeapSize = 4000000 \nEmpty=\nQuoted=\"a b\"\n[Other]\nHeapSize=7\n");
    std::string v;
    ASSERT_TRUE(platform::ProfileRead(path, "gAmE", "heapsize", &v));
    EXPECT_EQ(v, "4000000");
    ASSERT_TRUE(platform::ProfileRead(path, "Game", "Empty", &v));
    EXPECT_EQ(v, "");
    ASSERT_TRUE(platform::ProfileRead(path, "Game", "Quoted", &v));
    EXPECT_EQ(v, "a b");
    ASSERT_TRUE(platform::ProfileRead(path, "other", "HEAPSIZE", &v));
    EXPECT_EQ(v, "7");
    EXPECT_FALSE(platform::ProfileRead(path, "Game", "Missing", &v));
    EXPECT_FALSE(platform::ProfileRead(path, "Nowhere", "HeapSize", &v));
    EXPECT_FALSE(platform::ProfileRead(path + ".none", "Game", "HeapSize", &v));
}

TEST_F(ProfileFileTest, WritesKeepTheRestOfTheFile) {
    WriteAll(path, "[A]\r\nx=1\r\n; keep me\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    ASSERT_TRUE(platform::ProfileWrite(path, "a", "Y", "20"));    // replace in place
    ASSERT_TRUE(platform::ProfileWrite(path, "A", "w", "new"));   // add to an existing section
    ASSERT_TRUE(platform::ProfileWrite(path, "C", "k", "v"));     // new section at the end
    EXPECT_EQ(ReadAll(path), "[A]\r\nx=1\r\n; keep me\r\nY=20\r\nw=new\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nk=v\r\n");
}

TEST_F(ProfileFileTest, WriteCreatesTheFileAndFailsOnAnUnwritablePath) {
    ASSERT_TRUE(platform::ProfileWrite(path, "MyComputer", "Key", "value"));
    std::string v;
    ASSERT_TRUE(platform::ProfileRead(path, "mycomputer", "key", &v));
    EXPECT_EQ(v, "value");
    EXPECT_FALSE(platform::ProfileWrite(path + ".d/missing/dir.ini", "S", "k", "v"));
}

}  // namespace
