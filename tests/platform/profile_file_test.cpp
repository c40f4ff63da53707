#include "platform/profile_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "testkit/fifo_guard.h"
#include "testkit/test_env.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Stamps the file as last changed a minute ago, as a settings file that is
// not being written is.
void MakeOld(const std::string& path) {
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ProfileFileTest : public testing::Test {
protected:
    void SetUp() override { platform::ForgetProfileFiles(); }
    void TearDown() override { platform::ForgetProfileFiles(); }
    std::string folder = testkit::MakeTempDir("profile");
    std::string path = folder + "/test.ini";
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
    ASSERT_TRUE(platform::ProfileWrite(path, "a", "Y", "20"));   // replace in place
    ASSERT_TRUE(platform::ProfileWrite(path, "A", "w", "new"));  // add to an existing section
    ASSERT_TRUE(platform::ProfileWrite(path, "C", "k", "v"));    // new section at the end
    EXPECT_EQ(ReadAll(path),
              "[A]\r\nx=1\r\n; keep me\r\nY=20\r\nw=new\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nk=v\r\n");
}

TEST_F(ProfileFileTest, WriteCreatesTheFileAndFailsOnAnUnwritablePath) {
    ASSERT_TRUE(platform::ProfileWrite(path, "MyComputer", "Key", "value"));
    std::string v;
    ASSERT_TRUE(platform::ProfileRead(path, "mycomputer", "key", &v));
    EXPECT_EQ(v, "value");
    EXPECT_FALSE(platform::ProfileWrite(path + ".d/missing/dir.ini", "S", "k", "v"));
}

TEST_F(ProfileFileTest, WriteKeepsTheModeAndLeavesNoOtherFile) {
    for (mode_t mode : {0600, 0640, 0664}) {
        WriteAll(path, "[S]\nk=1\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(platform::ProfileWrite(path, "S", "k", "2"));
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadAll(path), "[S]\nk=2\n");
    }
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"test.ini"});
}

// A write of the text the file already holds leaves the file as it was (the
// same file, the same time), whether its text was kept from an earlier
// lookup or read under the lock; any change replaces it. Lookups after
// either see the file's values.
TEST_F(ProfileFileTest, AWriteThatChangesNothingLeavesTheFileAlone) {
    const auto inodeAndTime = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return std::pair<ino_t, int64_t>(st.st_ino, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
    };
    for (bool lookedUpFirst : {false, true}) {
        SCOPED_TRACE(lookedUpFirst ? "kept text" : "text read under the lock");
        platform::ForgetProfileFiles();
        WriteAll(path, "[S]\r\nk=1\r\nother = x\r\n");
        MakeOld(path);
        std::string value;
        if (lookedUpFirst) ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &value));
        const auto before = inodeAndTime();
        ASSERT_TRUE(platform::ProfileWrite(path, "S", "k", "1"));
        EXPECT_EQ(inodeAndTime(), before);
        ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &value));
        EXPECT_EQ(value, "1");
        ASSERT_TRUE(platform::ProfileWrite(path, "S", "k", "2"));
        EXPECT_NE(inodeAndTime(), before);
        EXPECT_EQ(ReadAll(path), "[S]\r\nk=2\r\nother = x\r\n");
        ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &value));
        EXPECT_EQ(value, "2");
    }
}

TEST_F(ProfileFileTest, WriteGoesThroughASymbolicLinkToItsTarget) {
    std::filesystem::create_directories(folder + "/real");
    WriteAll(folder + "/real/target.ini", "[S]\nold=1\n");
    std::filesystem::create_symlink("real/target.ini", path);
    std::filesystem::create_symlink("real/made.ini", folder + "/dangling.ini");
    ASSERT_TRUE(platform::ProfileWrite(path, "S", "new", "2"));
    ASSERT_TRUE(platform::ProfileWrite(folder + "/dangling.ini", "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/dangling.ini"));
    EXPECT_EQ(ReadAll(folder + "/real/target.ini"), "[S]\nold=1\nnew=2\n");
    EXPECT_EQ(ReadAll(folder + "/real/made.ini"), "[S]\nk=v\n");
    EXPECT_EQ(FolderNames(folder + "/real"), (std::vector<std::string>{"made.ini", "target.ini"}));
}

// Runs check in a child process without the rights of the super-user, so that
// file modes count also when the tests run as root; returns its exit status.
int RunUnprivileged(const std::function<int()>& check) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProfileFileTest, FileThatCannotBeReadOrWrittenIsLeftAlone) {
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string text = "[Other]\nkeep=1\n[S]\nk=1\n";
    for (mode_t mode : {0000, 0200, 0444}) {
        SCOPED_TRACE(mode);
        WriteAll(path, text);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        int status = RunUnprivileged([&] {
            std::string v;
            bool readable = platform::ProfileRead(path, "S", "k", &v);
            if (readable != (mode == 0444)) return 1;
            return platform::ProfileWrite(path, "S", "k", "2") ? 2 : 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadAll(path), text);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"test.ini"});
    }
}

// A FIFO or a folder in the settings file's place: reads find nothing,
// writes and deletions fail, at once (a FIFO is never waited for), and the
// thing stays as it was.
TEST_F(ProfileFileTest, SomethingOtherThanAFileIsNeitherReadNorReplaced) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        std::filesystem::remove_all(path);
        if (fifo)
            ASSERT_TRUE(testkit::MakeFifo(path));
        else
            ASSERT_TRUE(std::filesystem::create_directory(path));
        testkit::FifoGuard guard(path);
        std::string v;
        EXPECT_FALSE(platform::ProfileRead(path, "S", "k", &v));
        EXPECT_FALSE(platform::ProfileSnapshot(path).Read("S", "k", &v));
        EXPECT_FALSE(platform::ProfileWrite(path, "S", "k", "1"));
        EXPECT_FALSE(platform::ProfileDeleteKey(path, "S", "k"));
        EXPECT_FALSE(guard.Freed());
        EXPECT_EQ(std::filesystem::status(path).type(),
                  fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"test.ini"});
    }
}

TEST_F(ProfileFileTest, UnchangedFileIsParsedOnceAndEveryChangeIsSeen) {
    WriteAll(path, "[S]\nk=1\n");
    MakeOld(path);
    std::string v;
    long before = platform::ProfileParseCount();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(platform::ProfileRead(path, "s", "K", &v));
    EXPECT_EQ(platform::ProfileParseCount() - before, 1);

    // Rewritten in place with the same size: the time tells.
    WriteAll(path, "[S]\nk=2\n");
    ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &v));
    EXPECT_EQ(v, "2");

    // Replaced by another file of the same size and time: the inode tells.
    WriteAll(path + ".new", "[S]\nk=3\n");
    MakeOld(path);
    MakeOld(path + ".new");
    ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &v));
    std::filesystem::rename(path + ".new", path);
    ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &v));
    EXPECT_EQ(v, "3");

    // Stamped no earlier than the moment it was read (a change in the same
    // clock tick keeps size and time): read again at every lookup.
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &v));
    WriteAll(path, "[S]\nk=4\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &v));
    EXPECT_EQ(v, "4");

    std::filesystem::remove(path);
    EXPECT_FALSE(platform::ProfileRead(path, "S", "k", &v));
}

// A snapshot reads the text of the moment it was taken, parsed once even
// when the file's stamp would have every lookup read it again; a change
// (in place or by a write) shows in snapshots and lookups made after it.
TEST_F(ProfileFileTest, SnapshotReadsItsOwnTextAndLaterOnesSeeChanges) {
    WriteAll(path, "[S]\nk=1\nK=dup\n[s]\nx=\n");
    // Stamped in the future: ProfileRead would read it at every lookup.
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    long before = platform::ProfileParseCount();
    const platform::ProfileSnapshot first(path);
    std::string v;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(first.Read("s", "K", &v));
        EXPECT_EQ(v, "1");
    }
    EXPECT_EQ(platform::ProfileParseCount() - before, 1);
    ASSERT_TRUE(first.Read("S", "X", &v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(first.Read("S", "missing", &v));
    EXPECT_FALSE(first.Read("T", "k", &v));

    WriteAll(path, "[S]\nk=2\n");
    ASSERT_TRUE(first.Read("S", "k", &v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(first.Read("S", "x", &v));
    const platform::ProfileSnapshot second(path);
    ASSERT_TRUE(second.Read("S", "k", &v));
    EXPECT_EQ(v, "2");
    EXPECT_FALSE(second.Read("S", "x", &v));

    // A write while snapshots hold the kept parse leaves theirs alone.
    MakeOld(path);
    const platform::ProfileSnapshot third(path);
    ASSERT_TRUE(platform::ProfileWrite(path, "S", "k", "3"));
    ASSERT_TRUE(third.Read("S", "k", &v));
    EXPECT_EQ(v, "2");
    ASSERT_TRUE(platform::ProfileRead(path, "S", "k", &v));
    EXPECT_EQ(v, "3");
    ASSERT_TRUE(platform::ProfileSnapshot(path).Read("S", "k", &v));
    EXPECT_EQ(v, "3");
    EXPECT_EQ(ReadAll(path), "[S]\nk=3\n");

    std::filesystem::remove(path);
    EXPECT_FALSE(platform::ProfileSnapshot(path).Read("S", "k", &v));
    EXPECT_FALSE(platform::ProfileSnapshot("").Read("S", "k", &v));
    ASSERT_TRUE(third.Read("S", "k", &v));
    EXPECT_EQ(v, "2");
}

// A write keeps the text it wrote for later lookups: they must find what a
// fresh read of the file finds, odd keys, values and sections included,
// without reading the file again.
TEST_F(ProfileFileTest, ValuesKeptAfterWritesMatchAFreshRead) {
    WriteAll(path, "k=outside\n[A]\n; c=1\nx=1\n[B]\ny=2\n[a]\nlater=3\nx=dup\n");
    MakeOld(path);
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    } writes[] = {
        {"a", "X", "10"},         {"A", "later", "4"},        {"B", "new", "  spaced  "},
        {"C", "q", "\"quoted\""}, {"A", "k=v", "odd"},        {"A", "k", "after"},
        {" B ", "y", "blank"},    {"A", ";c", "comment"},     {"D]", "z", "bracket"},
        {"A", "[E]f", "header"},  {"A", "m", "two\nlines=5"}, {"", "e", "empty section"},
    };
    const char* probes[][2] = {{"A", "x"},          {"a", "later"}, {"B", "new"}, {"C", "q"},
                               {"A", "k"},          {"B", "y"},     {"A", ";c"},  {"D", "z"},
                               {"D]", "z"},         {"E", "f"},     {"A", "m"},   {"lines", "x"},
                               {"A", "two\nlines"}, {"", "e"},      {"A", "k=v"}, {"A", "c"}};
    std::string v;
    ASSERT_TRUE(platform::ProfileRead(path, "A", "x", &v));
    for (const Write& w : writes) {
        SCOPED_TRACE(std::string(w.section) + "/" + w.key);
        ASSERT_TRUE(platform::ProfileWrite(path, w.section, w.key, w.value));
        std::string fresh = path + ".fresh";
        std::filesystem::copy_file(path, fresh, std::filesystem::copy_options::overwrite_existing);
        for (const auto& probe : probes) {
            std::string kept, read;
            long before = platform::ProfileParseCount();
            bool keptFound = platform::ProfileRead(path, probe[0], probe[1], &kept);
            EXPECT_EQ(platform::ProfileParseCount(), before);
            bool freshFound = platform::ProfileRead(fresh, probe[0], probe[1], &read);
            EXPECT_EQ(keptFound, freshFound) << probe[0] << "/" << probe[1];
            EXPECT_EQ(kept, read) << probe[0] << "/" << probe[1];
        }
    }
}

TEST_F(ProfileFileTest, SeveralKeysAreWrittenInOneGo) {
    WriteAll(path, "[MyComputer]\nLastScript=1\n");
    const platform::ProfileEntry entries[] = {
        {"LastScriptSlot", "3"}, {"LastScript", "12"}, {"LastErrorPath", "7,19,"}};
    ASSERT_TRUE(platform::ProfileWriteEntries(path, "MyComputer", entries));
    EXPECT_EQ(ReadAll(path), "[MyComputer]\nLastScript=12\nLastScriptSlot=3\nLastErrorPath=7,19,\n");
}

// Several entries are written in one pass where they can be; every form of
// several-entry write must end where writing the entries one at a time,
// each into the text the one before left, ends: over texts with the section
// missing, present in other case or twice, keys in other case or twice,
// line breaks of either kind, no final line break, comments and blanks; with
// entries that repeat a key in other case, empty values, and entries the
// one pass cannot take (blanks around a key, "=" or a line break in it).
TEST_F(ProfileFileTest, EntriesWrittenTogetherEndAsWrittenOneByOne) {
    const std::string texts[] = {
        "",
        "[Game]\nA=1\nb=2\n",
        "[game]\r\nKEY=old\r\n\r\n[Other]\r\nx=1\r\n",
        "[Game]\nA=1",
        "[Game]",
        "[Game]\na=1\n[X]\nB=2\n[GAME]\nb=3\nc=4\n",
        "; c\n[Game]\n; a=1\n\nA=1\nnot a key\n\n\n[Next]\nz=\n",
        "[X]\ny=1",
        "  [ game ]  \n a = v \n\n",
        "[Game]\na=1\nA=2\n[Game]\nnew=0\n",
        "[Other]\nA=1\n\n\n",
    };
    const std::vector<platform::ProfileEntry> sets[] = {
        {},
        {{"A", "new"}, {"B", "x"}, {"a", "again"}, {"C", ""}, {"b", ""}},
        {{"Key", ""}, {"NEW", "1"}, {"new", "2"}, {"New", "3"}},
        {{"z", "v=w"}, {"A", " [Game] "}, {"D", "x;y"}},
        {{"A", "1"}, {" A ", "2"}, {"A", "3"}},
        {{"A", "1"}, {"a=b", "2"}, {"A", "3"}},
        {{"A", "1"}, {"B", "x\n[Game]\nA=9"}, {"a", "3"}},
        {{"[Game]x", "1"}, {";A", "2"}, {"A", "3"}},
    };
    const char* const sections[] = {"Game", "GAME", "Missing", " Game"};
    for (const std::string& text : texts)
        for (const auto& entries : sets)
            for (const char* section : sections) {
                SCOPED_TRACE(testing::Message() << text << " | " << section << " | " << entries.size());
                const std::string plain = platform::ProfileTextWithEntriesOneByOne(text, section, entries);
                EXPECT_EQ(platform::ProfileTextWithEntries(text, section, entries), plain);
                platform::ProfileText held(text);
                held.Write(section, entries);
                EXPECT_EQ(held.Text(), plain);
                WriteAll(path, text);
                platform::ForgetProfileFiles();
                ASSERT_TRUE(platform::ProfileWriteEntries(path, section, entries));
                EXPECT_EQ(ReadAll(path), entries.empty() ? text : plain);
            }
    // Many keys at once, half of them already present in other case.
    std::string text = "[Records]\n";
    std::vector<std::string> keys, values;
    for (int i = 0; i < 600; ++i) {
        if (i % 2 == 0) text += "KEY" + std::to_string(i) + "=old\n";
        keys.push_back("key" + std::to_string(i));
        values.push_back(i % 3 ? "v" + std::to_string(i) : "");
    }
    text += "[After]\nx=1\n";
    std::vector<platform::ProfileEntry> many;
    for (size_t i = 0; i < keys.size(); ++i) many.push_back({keys[i], values[i]});
    EXPECT_EQ(platform::ProfileTextWithEntries(text, "records", many),
              platform::ProfileTextWithEntriesOneByOne(text, "records", many));
    // The expected form of a small case, written out.
    const platform::ProfileEntry few[] = {{"b", "2"}, {"New", ""}, {"NEW", "n"}, {"B", "3"}};
    EXPECT_EQ(platform::ProfileTextWithEntries("[game]\r\nB=1\r\n\r\n[X]\r\n", "Game", few),
              "[game]\r\nB=3\r\nNEW=n\r\n\r\n[X]\r\n");
}

// The lookup and edit over a text in memory give what the file's give.
TEST_F(ProfileFileTest, TextInMemoryReadsAndEditsAsTheFileDoes) {
    const std::string texts[] = {
        "",
        "[Game]\r\nA=1\r\n",
        "[game]\nb = 2\n[Other]\nA=3\n[GAME]\nA=4",
        "; note\n[Game]\n\n\nA=\"q\"\n\n[Next]\n",
        "[Game",
    };
    const platform::ProfileEntry entries[] = {{"A", "x"}, {"New", ""}, {"a", "y y"}};
    const char* const keys[] = {"A", "B", "missing"};
    std::map<std::pair<std::string, std::string>, std::string> found;  // by text and key; "-" when missing
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WriteAll(path, text);
        platform::ForgetProfileFiles();
        for (const char* key : keys) {
            std::string fromFile = "-", fromText = "-";
            EXPECT_EQ(platform::ProfileRead(path, "GAME", key, &fromFile),
                      platform::ProfileReadText(text, "GAME", key, &fromText));
            EXPECT_EQ(fromFile, fromText);
            found[{text, key}] = fromFile;
        }
        ASSERT_TRUE(platform::ProfileWriteEntries(path, "Game", entries));
        EXPECT_EQ(platform::ProfileTextWithEntries(text, "Game", entries), ReadAll(path));
    }
    // A text held with its parse reads and edits as the plain calls do; a
    // copy taken before a write keeps the text it had, and an edit one
    // entry at a time ends where the edit of all at once does.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        platform::ProfileText held(text), before = held, single(text);
        held.Write("Game", entries);
        for (const platform::ProfileEntry& e : entries) single.Write("Game", std::span(&e, 1));
        const std::string written = platform::ProfileTextWithEntries(text, "Game", entries);
        EXPECT_EQ(held.Text(), written);
        EXPECT_EQ(single.Text(), written);
        EXPECT_EQ(before.Text(), text);
        for (const char* key : keys) {
            std::string plain = "-", fromHeld = "-", fromBefore = "-";
            EXPECT_EQ(platform::ProfileReadText(written, "GAME", key, &plain), held.Read("GAME", key, &fromHeld));
            EXPECT_EQ(fromHeld, plain);
            before.Read("GAME", key, &fromBefore);
            EXPECT_EQ(fromBefore, (found[{text, key}]));
        }
    }
    platform::ProfileText empty;
    std::string value;
    EXPECT_FALSE(empty.Read("Game", "A", &value));
    empty.Write("Game", entries);
    EXPECT_EQ(empty.Text(), platform::ProfileTextWithEntries("", "Game", entries));
    // Read again in turn, back to front and over, each text still answers
    // its own values, never those of a text read before it.
    for (int pass = 0; pass < 2; ++pass)
        for (auto text = std::rbegin(texts); text != std::rend(texts); ++text)
            for (const char* key : keys) {
                std::string value = "-";
                platform::ProfileReadText(*text, "GAME", key, &value);
                EXPECT_EQ(value, (found[{*text, key}])) << *text << " " << key;
            }
}

// A deletion takes out the line a lookup finds and keeps every other byte.
TEST_F(ProfileFileTest, DeletingAKeyRemovesItsLineOnly) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* after;
    } cases[] = {
        {"[A]\r\nx=1\r\n; y=0\r\ny = 2 \r\nz=3\r\n\r\n[B]\r\ny=4\r\n", "a", "Y",
         "[A]\r\nx=1\r\n; y=0\r\nz=3\r\n\r\n[B]\r\ny=4\r\n"},
        {"[A]\nx=1\ny=2", "A", "y", "[A]\nx=1\n"},
        {"[A]\nx=1\n[A]\ny=2\n", "A", "y", "[A]\nx=1\n[A]\n"},
        {"[A]\ny=1\ny=2\n", "A", "y", "[A]\ny=2\n"},
        {"[A]\ny=\n", "A", "y", "[A]\n"},
        {"[A]\ny=1\n", "A", "A", "[A]\ny=1\n"},
        {"[A]\ny=1\n", "B", "y", "[A]\ny=1\n"},
    };
    for (const Case& c : cases) {
        WriteAll(path, c.text);
        std::string before;
        platform::ProfileRead(path, c.section, c.key, &before);  // a kept parse must not survive
        ASSERT_TRUE(platform::ProfileDeleteKey(path, c.section, c.key)) << c.text;
        EXPECT_EQ(ReadAll(path), c.after) << c.text;
        std::string v, fresh;
        const bool found = platform::ProfileRead(path, c.section, c.key, &v);
        platform::ForgetProfileFiles();
        EXPECT_EQ(platform::ProfileRead(path, c.section, c.key, &fresh), found) << c.text;
        EXPECT_EQ(v, fresh) << c.text;
    }
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"test.ini"});
}

// Nothing to delete is success, and the file is not written (nor made).
TEST_F(ProfileFileTest, DeletingWhatIsNotThereLeavesTheFileAlone) {
    EXPECT_TRUE(platform::ProfileDeleteKey(path, "S", "k"));
    EXPECT_FALSE(std::filesystem::exists(path));
    WriteAll(path, "[S]\nk=1\n");
    MakeOld(path);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_TRUE(platform::ProfileDeleteKey(path, "S", "other"));
    EXPECT_TRUE(platform::ProfileDeleteKey(path, "T", "k"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadAll(path), "[S]\nk=1\n");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"test.ini"});
}

TEST_F(ProfileFileTest, DeletingFromAFileThatCannotBeWrittenFails) {
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    WriteAll(path, "[S]\nk=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string file = path;
    EXPECT_EQ(RunUnprivileged([&] { return platform::ProfileDeleteKey(file, "S", "k") ? 1 : 0; }), 0);
    EXPECT_EQ(ReadAll(path), "[S]\nk=1\n");
}

// Deletions and the writes of other programs go on at once; each keeps the
// other's lines (the writers are processes of their own,
// testkit/programs/profile_writer.cpp).
TEST_F(ProfileFileTest, DeletionsLoseNoKeyOfWritersAtTheSameTime) {
    const std::string settings = testkit::SettingsFilePath();
    std::string text = "[Keep]\nA=1\n\n[Doomed]\n";
    constexpr int kDoomed = 80;
    for (int i = 0; i < kDoomed; ++i) text += "D" + std::to_string(i) + "=x\n";
    WriteAll(settings, text);
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string section = "game" + std::to_string(w), keys = std::to_string(kKeys);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(BRELT_PROFILE_WRITER, "profile_writer", section.c_str(), keys.c_str(), nullptr);
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    for (int i = 0; i < kDoomed; ++i)
        EXPECT_TRUE(platform::ProfileDeleteKey(settings, "Doomed", "D" + std::to_string(i)));
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    platform::ForgetProfileFiles();
    std::string v;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kKeys; ++i) {
            const std::string section = "game" + std::to_string(w);
            ASSERT_TRUE(platform::ProfileRead(settings, section, "Key" + std::to_string(i), &v))
                << section << i;
            EXPECT_EQ(v, section + "-" + std::to_string(i));
        }
    const std::string after = ReadAll(settings);
    EXPECT_TRUE(after.starts_with("[Keep]\nA=1\n\n[Doomed]\n\n[game")) << after;
    EXPECT_EQ(after.find("\nD"), std::string::npos) << after;
}

}  // namespace
