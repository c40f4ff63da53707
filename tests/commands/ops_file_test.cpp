/*
 * Tests the script machine's file opcodes by assembling small scripts, running them with Run, and
 * checking both the returned stack and the host files they leave behind. Each test gets fresh file
 * handles and its own temporary directory. Open keeps the slot number in local 0, so Slot and
 * Close depend on Open having run earlier in the same script. Paths are often given with
 * backslashes or in a different letter case from the host file, to show the machine still finds
 * that file. Most tests finish by checking that every slot is free again.
 */
#include "commands/ops_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_path.h"
#include "script/arrays.h"
#include "system/file_handles.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::Bytes;
using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;

using Code = std::function<void(ScriptAssembler&)>;
using Stack = std::vector<int32_t>;

// Mode values pushed before OpenFile. OpenModes shows that 0, like any mode other than read or
// append, truncates the file the same way write does.
constexpr int kModeRead = 1;
constexpr int kModeWrite = 2;
constexpr int kModeAppend = 6;

// Global variable used for the array tests; WriteWidths also uses the next variable number.
constexpr int kArrayVar = 30;

// Looks at the host path directly, without going through the machine's own path handling.
bool Exists(const std::string& hostPath) {
    return std::filesystem::exists(hostPath);
}

// Windows-style spelling of a host path: every separator a backslash.
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class OpsFileTest : public testenv::ScriptMachineTest {
protected:
    // Handles are reset before the file subsystem starts, so each test begins with every slot
    // free, which AllSlotsFree depends on.
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        ResetFileHandles();
        PF_InitFileSubSystem();
        dir = testkit::MakeTempDir("ops_file");
    }
    // Clears handles again, so a slot left open by a failed script cannot carry over into the next
    // test.
    void TearDown() override {
        ResetFileHandles();
        ScriptMachineTest::TearDown();
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Opens path in the mode and keeps the slot in local 0.
    static ScriptAssembler& Open(ScriptAssembler& a, const std::string& path, int mode) {
        // OpenFile leaves either a slot number or kNoFile on the stack; storing it in local 0
        // takes it off the stack, so the script's final stack holds only what later steps push.
        return a.PushStringArgument(path).PushValue(mode).OpenFile().WriteVariable(Local(0));
    }
    static ScriptAssembler& Slot(ScriptAssembler& a) { return a.PushVariable(Local(0)); }
    static ScriptAssembler& Close(ScriptAssembler& a) { return Slot(a).CloseFile(); }

    // Only slots from 1 upward are checked; OpenModes expects any opened slot to be at least 1.
    static bool AllSlotsFree() {
        for (int slot = 1; slot < kNumFileSlots; ++slot)
            if (PF_SlotInfo(slot).inUse) return false;
        return true;
    }

    std::string dir;
};

TEST_F(OpsFileTest, ScriptWritesThirtyTwoBitValuesThatReadBack) {
    const std::vector<int32_t> values = {0, 1, -1, 0x12345678, INT32_MIN, 300};
    Run([&](ScriptAssembler& a) {
        Open(a, Backslashed(Path("scores.dat")), kModeWrite);
        // Selector 6 writes four bytes, low byte first. For example, 300 is stored as 2C 01 00 00,
        // which is what the check below rebuilds.
        for (int32_t v : values) Slot(a).PushValue(v).WriteFile(6);
        Close(a);
    });
    const Bytes bytes = testkit::ReadStoredFile(Path("scores.dat"));
    ASSERT_EQ(bytes.size(), values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<uint32_t>(values[i]);
        // The top byte is cast to uint32_t before the 24-bit shift so that a byte of 0x80 or more
        // is not shifted into the sign bit of an int.
        const uint32_t stored = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                                (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
        EXPECT_EQ(stored, v) << i;
    }
    // And the script reads them back in order.
    const Stack read = Run([&](ScriptAssembler& a) {
        // Upper case and forward slashes reach the file that was written with backslashes in lower
        // case.
        Open(a, Path("SCORES.DAT"), kModeRead);
        // Each read pushes one value, so the stack ends up holding the values in the order they
        // were written.
        for (size_t i = 0; i < values.size(); ++i) Slot(a).ReadFile(6);
        Close(a);
    });
    EXPECT_EQ(read, values);
    EXPECT_TRUE(AllSlotsFree());
}

TEST_F(OpsFileTest, WriteWidths) {
    // A byte array holding A0 A1 A2 A3, then a two-element long array whose element 0 is
    // 0x04030201. Written one byte per element from the start, that gives 01 02.
    DimArray(kArrayVar, kArrayByte, 0, 0, 0, 3);
    for (int i = 0; i < 4; ++i) WriteArray(kArrayVar, 0, i, 0xA0 + i);
    DimArray(kArrayVar + 1, kArrayLong, 0, 0, 0, 1);
    WriteArray(kArrayVar + 1, 0, 0, 0x04030201);
    const struct {
        const char* name;
        Code write;
        Bytes bytes;
    } cases[] = {
        {"byte of 300", [](ScriptAssembler& a) { Slot(a).PushValue(300).WriteFile(4); }, {0x2C}},
        {"word of 300", [](ScriptAssembler& a) { Slot(a).PushValue(300).WriteFile(5); }, {0x2C, 0x01}},
        {"word of -1", [](ScriptAssembler& a) { Slot(a).PushValue(-1).WriteFile(5); }, {0xFF, 0xFF}},
        {"long of -2",
         [](ScriptAssembler& a) { Slot(a).PushValue(-2).WriteFile(6); },
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"byte array",
         [](ScriptAssembler& a) { Slot(a).PushVariable(Global(kArrayVar)).WriteFile(8, {0}); },
         {0xA0, 0xA1, 0xA2, 0xA3}},
        // One byte per element from the start of the data.
        {"32-bit array",
         [](ScriptAssembler& a) { Slot(a).PushVariable(Global(kArrayVar + 1)).WriteFile(8, {0}); },
         {0x01, 0x02}},
    };
    // Write mode truncates, so each case starts with an empty w.bin. The writes push nothing, so
    // the stack stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run([&](ScriptAssembler& a) {
                      Open(a, Path("w.bin"), kModeWrite);
                      c.write(a);
                      Close(a);
                  }),
                  Stack{});
        EXPECT_EQ(testkit::ReadStoredFile(Path("w.bin")), c.bytes);
    }
}

TEST_F(OpsFileTest, ReadWidths) {
    // Read in turn: 0x81 as a byte gives 129 (no sign extension), 2C 01 as a word gives 300, and
    // FE FF FF FF as a long gives -2. The file is then at its end.
    testkit::WritePlainFile(Path("r.bin"), {0x81, 0x2C, 0x01, 0xFE, 0xFF, 0xFF, 0xFF});
    const Stack stack = Run([&](ScriptAssembler& a) {
        Open(a, Path("r.bin"), kModeRead);
        Slot(a).ReadFile(4);
        Slot(a).ReadFile(5);
        Slot(a).ReadFile(6);
        Slot(a).ReadFile(4);  // past the end: missing bytes read as 0
        Close(a);
    });
    EXPECT_EQ(stack, (Stack{0x81, 300, -2, 0}));
}

TEST_F(OpsFileTest, ReadingAByteArrayFillsWhatTheFileHas) {
    testkit::WritePlainFile(Path("four.bin"), {1, 2, 3, 4});
    // Global 0 is zeroed first, so finding the handle there afterwards shows the read stored it.
    SetGlobalVar(0, 0);
    const Stack stack = Run([&](ScriptAssembler& a) {
        Open(a, Path("four.bin"), kModeRead);
        // Selector 8 with a size of 9 makes an array with high bound 9, which is ten elements. It
        // fills the first four from the file and zeroes the rest, then pushes the handle.
        Slot(a).PushValue(9).ReadFile(8, {0});
        Close(a);
    });
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(GetGlobalVar(0), stack[0]);
    int32_t high = 0;
    GetArrayBounds(stack[0], nullptr, nullptr, nullptr, &high);
    EXPECT_EQ(high, 9);
    std::vector<int32_t> elements;
    for (int i = 0; i <= 9; ++i) elements.push_back(ReadArray(0, 0, i));
    EXPECT_EQ(elements, (std::vector<int32_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetArrayOwnerEntry(ArrayNumberOf(stack[0])), 0);
}

TEST_F(OpsFileTest, OpenModes) {
    testkit::WritePlainFile(Path("old.txt"), {'a', 'b'});
    const struct {
        const char* name;
        std::string file;
        int mode;
        bool opens;
        Bytes after;  // contents after writing 'z'; unused when the open fails
    } cases[] = {
        {"append creates a missing file", "new.txt", kModeAppend, true, {'z'}},
        {"append adds at the end", "old.txt", kModeAppend, true, {'a', 'b', 'z'}},
        {"read of a missing file", "none.txt", kModeRead, false, {}},
        {"any other mode truncates", "old.txt", 0, true, {'z'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stack stack = Run([&](ScriptAssembler& a) {
            Open(a, Path(c.file), c.mode);
            // This bare Slot leaves the slot number as the only stack value. When the open fails
            // it is kNoFile, and the write and close that follow use that value.
            Slot(a);
            Slot(a).PushValue('z').WriteFile(4);
            Close(a);
        });
        ASSERT_EQ(stack.size(), 1u);
        if (c.opens) {
            EXPECT_GE(stack[0], 1);
            EXPECT_EQ(testkit::ReadStoredFile(Path(c.file)), c.after);
        } else {
            // A read open of a missing file must not create it.
            EXPECT_EQ(stack[0], kNoFile);
            EXPECT_FALSE(Exists(Path(c.file)));
        }
        EXPECT_TRUE(AllSlotsFree());
    }
}

TEST_F(OpsFileTest, SeekOrigins) {
    // Ten bytes. Each case first seeks to 3 with origin 1. Then origin 1 seeks from the start (6
    // gives 6), 2 from the current position (3+2=5), and 3 from the end (10-1=9). Origins 0 and 4
    // leave the position at 3.
    testkit::WritePlainFile(Path("ten.bin"), Bytes(10, 7));
    const struct {
        int origin;
        int32_t offset;
        int32_t position;  // after a seek to 3 from the start, then this one
    } cases[] = {{1, 6, 6}, {2, 2, 5}, {3, -1, 9}, {0, 8, 3}, {4, 8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        const Stack stack = Run([&](ScriptAssembler& a) {
            Open(a, Path("ten.bin"), kModeRead);
            Slot(a).PushValue(3).PushValue(1).SeekFile();
            Slot(a).PushValue(c.offset).PushValue(c.origin).SeekFile();
            Slot(a).TellFile();
            Close(a);
        });
        EXPECT_EQ(stack, Stack{c.position});
    }
}

TEST_F(OpsFileTest, FileSize) {
    // The file is created as "Ten.Bin" but asked for in lower case with backslashes. A missing
    // file answers -1, and asking for a size leaves no slot open.
    testkit::WritePlainFile(Path("empty"), {});
    testkit::WritePlainFile(Path("Ten.Bin"), Bytes(10, 1));
    const struct {
        std::string path;
        int32_t size;
    } cases[] = {{Path("missing"), -1}, {Path("empty"), 0}, {Backslashed(Path("ten.bin")), 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Run([&](ScriptAssembler& a) { a.PushStringArgument(c.path).FileSize(); }), Stack{c.size});
        EXPECT_TRUE(AllSlotsFree());
    }
}

// On slot -1, write, seek and close do nothing, while ReadFile and TellFile each push 0, which
// gives the two zeros.
TEST_F(OpsFileTest, SlotMinusOneDoesNothing) {
    EXPECT_EQ(Run([](ScriptAssembler& a) {
                  a.PushValue(-1).PushValue(5).WriteFile(6);
                  a.PushValue(-1).PushValue(3).PushValue(1).SeekFile();
                  a.PushValue(-1).ReadFile(6).PushValue(-1).TellFile();
                  a.PushValue(-1).CloseFile();
              }),
              (Stack{0, 0}));
}

TEST_F(OpsFileTest, DeleteRenameAndMakeDirectory) {
    testkit::WritePlainFile(Path("gone.txt"), {'g'});
    testkit::WritePlainFile(Path("from.txt"), {'f'});
    testkit::WritePlainFile(Path("taken.txt"), {'t'});
    testkit::WritePlainFile(Path("stay.txt"), {'s'});
    std::filesystem::create_directory(Path("folder"));
    const struct {
        const char* name;
        Code code;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"delete",
         [&](ScriptAssembler& a) { a.PushStringArgument(Backslashed(Path("GONE.TXT"))).DeleteFile(); },
         {},
         {"gone.txt"}},
        {"delete of a missing file",
         [&](ScriptAssembler& a) { a.PushStringArgument(Path("none")).DeleteFile(); },
         {"stay.txt"},
         {"none"}},
        {"delete of a folder",
         [&](ScriptAssembler& a) { a.PushStringArgument(Path("folder")).DeleteFile(); },
         {"folder"},
         {}},
        {"rename into a folder",
         [&](ScriptAssembler& a) {
             // The source name differs in case from the host file "from.txt".
             a.PushStringArgument(Path("From.txt"))
                 .PushStringArgument(Backslashed(Path("folder/moved.txt")))
                 .RenameFile();
         },
         {"folder/moved.txt"},
         {"from.txt"}},
        {"rename onto an existing file",
         [&](ScriptAssembler& a) {
             a.PushStringArgument(Path("stay.txt")).PushStringArgument(Path("taken.txt")).RenameFile();
         },
         {"stay.txt", "taken.txt"},
         {}},
        {"make nested folders",
         [&](ScriptAssembler& a) { a.PushStringArgument(Backslashed(Path("a/b/c"))).MakeDirectory(); },
         {"a/b/c"},
         {}},
        {"make an existing folder",
         [&](ScriptAssembler& a) { a.PushStringArgument(Path("folder\\")).MakeDirectory(); },
         {"folder/moved.txt"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trailing push of 1 shows that each operation leaves nothing on the stack, whether it
        // succeeds or not.
        EXPECT_EQ(Run([&](ScriptAssembler& a) {
                      c.code(a);
                      a.PushValue(1);
                  }),
                  Stack{1});
        for (const std::string& p : c.present) EXPECT_TRUE(Exists(Path(p))) << p;
        for (const std::string& p : c.absent) EXPECT_FALSE(Exists(Path(p))) << p;
    }
    EXPECT_EQ(testkit::ReadStoredFile(Path("taken.txt")), Bytes{'t'});
}

TEST_F(OpsFileTest, MakeDirectoryOnADrive) {
    // A drive letter maps under platform::DriveFolder, and every missing level is created.
    Run([](ScriptAssembler& a) { a.PushStringArgument("C:\\Saves\\Slot1\\Deep").MakeDirectory(); });
    EXPECT_TRUE(std::filesystem::is_directory(platform::DriveFolder('c') + "/Saves/Slot1/Deep"));
    // A bare drive and a root have nothing to create.
    EXPECT_EQ(Run([](ScriptAssembler& a) { a.PushStringArgument("D:").MakeDirectory().PushValue(2); }),
              Stack{2});
}

TEST_F(OpsFileTest, LongPathsAreCutAt260Characters) {
    // The last component of the whole path would be too long for the host;
    // the cut one is not.
    std::string path = Path("");
    path += std::string(300 - path.size(), 'n');
    const std::string cut = path.substr(0, 260);
    Run([&](ScriptAssembler& a) { a.PushStringArgument(path).MakeDirectory(); });
    EXPECT_TRUE(std::filesystem::is_directory(cut));
    // The same cut applies to a path held in an array.
    std::filesystem::remove(cut);
    testkit::WritePlainFile(cut, {1});
    StringToArray(kArrayVar, path.c_str());
    // The same path held in an array variable is accepted by DeleteFile.
    Run([](ScriptAssembler& a) { a.PushVariable(Global(kArrayVar)).DeleteFile(); });
    EXPECT_FALSE(Exists(cut));
}

TEST_F(OpsFileTest, FatalCases) {
    const struct {
        const char* name;
        Code code;
        std::string message;
    } cases[] = {
        {"read selector 7", [](ScriptAssembler& a) { a.PushValue(-1).Byte(219).Byte(7); },
         "Illegal read type"},
        {"read selector 3", [](ScriptAssembler& a) { a.PushValue(-1).Byte(219).Byte(3); },
         "Illegal read type"},
        {"write selector 7", [](ScriptAssembler& a) { a.PushValue(-1).PushValue(0).Byte(220).Byte(7); },
         "Illegal write type"},
        {"write selector 9", [](ScriptAssembler& a) { a.PushValue(-1).PushValue(0).Byte(220).Byte(9); },
         "Illegal write type"},
        {"byte array without size",
         [](ScriptAssembler& a) { a.PushValue(-1).PushValue(-1).ReadFile(8, {0}); },
         "You must specify a size to read (will be fixed later)"},
        {"slot never opened", [](ScriptAssembler& a) { a.PushValue(3).TellFile(); }, "Invalid file handle 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // RunFatalAndRecover returns the fatal message text, which must match exactly.
        EXPECT_EQ(RunFatalAndRecover(c.code), c.message);
    }
}

}  // namespace
