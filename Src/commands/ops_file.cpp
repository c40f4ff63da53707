/*
 * Gives scripts file access. Paths pop as text operands cut to 260 characters. Open pushes a slot
 * number, which the other opcodes pop back to seek, tell, read, write or close. Read and write
 * fetch a width selector byte from the script: byte, word and long move single values, while the
 * byte-array form goes through the array layer. File size opens and closes its own slot. Delete
 * and rename map their paths through HostPath, while make-directory passes the text as popped.
 */
#include "commands/ops_file.h"

#include <cstdint>

#include "core/error_report.h"
#include "platform/file_system.h"
#include "platform/win_path.h"
#include "script/arrays.h"
#include "script/script_fetch.h"
#include "script/text_operand.h"
#include "script/variables.h"
#include "system/file_handles.h"

namespace {

// Path operands hold at most this many characters; longer ones are cut.
constexpr int kPathCapacity = 260;

// These are the mode operands of OpOpenFile. Every mode other than these two opens the file for
// writing.
constexpr int kOpenModeRead = 1;
constexpr int kOpenModeAppend = 6;

// Value width selectors of the read and write opcodes.
constexpr int kWidthByte = 4;
constexpr int kWidthWord = 5;
constexpr int kWidthLong = 6;
constexpr int kWidthByteArray = 8;

// The struct wraps the buffer so PopPath can return it by value. The extra byte beyond
// kPathCapacity leaves room for the terminator.
struct PathOperand {
    char text[kPathCapacity + 1];
};

PathOperand PopPath() {
    PathOperand path;
    PopTextOperand(path.text, kPathCapacity);
    return path;
}

}  // namespace

// Stack: path, then mode. For example, mode 6 selects "abf", while mode 2 or 0 selects "wbf".
// PF_Open's slot is pushed as the result.
void OpOpenFile() {
    const int32_t mode = PopValue();
    const PathOperand path = PopPath();
    const char* openMode = mode == kOpenModeRead ? "rbf" : mode == kOpenModeAppend ? "abf" : "wbf";
    PushValue(PF_Open(path.text, openMode, 0));
}

void OpCloseFile() {
    PF_Close(PopValue());
}

// Stack: slot, offset, origin. Origins 1, 2 and 3 mean start, current and end. Whatever PF_Seek
// returns is dropped, and nothing is pushed.
void OpSeekFile() {
    const int32_t origin = PopValue();
    const int32_t offset = PopValue();
    const int32_t slot = PopValue();
    switch (origin) {
        case 1:
            PF_Seek(slot, offset, kSeekStart);
            break;
        case 2:
            PF_Seek(slot, offset, kSeekCurrent);
            break;
        case 3:
            PF_Seek(slot, offset, kSeekEnd);
            break;
        default:
            break;  // any other origin leaves the position alone
    }
}

void OpTellFile() {
    PushValue(PF_Tell(PopValue()));
}

// The selector byte is fetched from the script before any operand pops. Each single-value form
// then pops the slot and pushes what it read.
void OpReadFile() {
    const int selector = FetchScriptByte();
    switch (selector) {
        case kWidthByte:
            PushValue(PF_ReadByte(PopValue()));
            return;
        case kWidthWord:
            PushValue(PF_ReadWord(PopValue()));
            return;
        case kWidthLong:
            PushValue(static_cast<int32_t>(PF_ReadLong(PopValue())));
            return;
        case kWidthByteArray: {
            // Fetching this extra byte keeps the script position right, so the next opcode does
            // not start on it.
            FetchScriptByte();  // stepped over
            // Stack: slot, then size. ReadArrayFromFile's result is pushed. A size of -1 is
            // reported as an error rather than read.
            const int32_t size = PopValue();
            const int32_t slot = PopValue();
            if (size == -1) DRISKERROR("You must specify a size to read (will be fixed later)");
            PushValue(ReadArrayFromFile(slot, kArrayByte, 0, 0, 0, size));
            return;
        }
        default:
            DRISKERROR("Illegal read type");
    }
}

// Stack: slot, then value, and the selector byte follows in the script. Values are cut to the
// width, so 300 written as a byte stores 44. The array form treats the value as the array to
// write.
void OpWriteFile() {
    const int32_t value = PopValue();
    const int32_t slot = PopValue();
    const int selector = FetchScriptByte();
    switch (selector) {
        case kWidthByte:
            PF_WriteByte(slot, static_cast<uint8_t>(value));
            return;
        case kWidthWord:
            PF_WriteWord(slot, static_cast<uint16_t>(value));
            return;
        case kWidthLong:
            PF_WriteLong(slot, static_cast<uint32_t>(value));
            return;
        case kWidthByteArray:
            FetchScriptByte();  // stepped over
            WriteArrayToFile(slot, value);
            return;
        default:
            DRISKERROR("Illegal write type");
    }
}

// Pushes PF_FileSize's answer for a file that opens for reading, or -1 when the open fails. The
// slot is closed before the push.
void OpFileSize() {
    const PathOperand path = PopPath();
    const int slot = PF_Open(path.text, "rb", 0);
    if (slot == kNoFile) {
        PushValue(-1);
        return;
    }
    const int32_t size = PF_FileSize(slot);
    PF_Close(slot);
    PushValue(size);
}

// Failures of these three leave the file system as it was; the script is
// not told.
void OpDeleteFile() {
    const PathOperand path = PopPath();
    platform::RemoveFile(platform::HostPath(path.text));
}

// The new path is on top of the stack, so it pops first.
void OpRenameFile() {
    const PathOperand newPath = PopPath();
    const PathOperand oldPath = PopPath();
    platform::RenameFile(platform::HostPath(oldPath.text), platform::HostPath(newPath.text));
}

void OpMakeDirectory() {
    const PathOperand path = PopPath();
    platform::MakeDirectoryPath(path.text);
}

// Fills the table with one entry for each opcode named in BRELT_FILE_OPCODES.
void RegisterFileOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_FILE_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
