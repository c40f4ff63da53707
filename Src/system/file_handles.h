// File-handle layer: every file the interpreter opens goes through a table of
// numbered slots. A failed open is the harmless slot value -1, reads of the
// game's index and room files pass through the data-file mask, and a short
// read or write leaves a flag on its slot.
#pragma once

#include <cstdint>

inline constexpr int kNumFileSlots = 16;        // row 0 is never handed out
inline constexpr int kMaxPathLength = 260;      // path buffers, terminating zero included
inline constexpr int kNoFile = -1;              // slot value of "no file open"
inline constexpr uint32_t kShortTransferFlag = 1u << 1;

// Every byte of a game's index and room files is stored XOR-ed with this
// value; the tools that write those files use the same constant.
inline constexpr uint8_t kDataFileMask = 0x69;

// Seek origins.
inline constexpr int kSeekStart = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

struct FileSlot {
    bool inUse;
    int32_t systemHandle;  // -1 when closed
    uint32_t mask;         // XOR-ed into every byte read; 0 = unmasked
    uint32_t flags;        // kShortTransferFlag
    uint32_t serial;       // counts the opens, so that a holder of a slot number sees a reopen
    char path[kMaxPathLength];
};

// Slots. Every operation accepts slot -1 (and does nothing) except
// PF_TouchFilePosition; any other slot that is not open is fatal
// "Invalid file handle %d".
bool PF_InitFileSubSystem();
void PF_DeinitFileSubSystem();
int PF_Open(const char* path, const char* mode, uint8_t mask);  // 1..15 or -1
int PF_Close(int slot);                                        // always -1
int32_t PF_Seek(int slot, int32_t offset, int origin);
int32_t PF_Tell(int slot);
int32_t PF_FileSize(int slot);
bool PF_Eof(int slot);
bool PF_Error(int slot);
void PF_ClearError(int slot);
bool PF_IsLastUsed(int slot);
int32_t PF_Read(int slot, void* buffer, int32_t count);
uint8_t PF_ReadByte(int slot);
uint16_t PF_ReadWord(int slot);
uint32_t PF_ReadLong(int slot);
uint32_t PF_ReadLongBE(int slot);
// Reads up to and including a zero byte, storing at most n bytes; the buffer
// holds n + 1 bytes and always ends with a zero. Returns the bytes stored.
int32_t PF_ReadString(int slot, char* buffer, int32_t n);
int32_t PF_Write(int slot, const void* buffer, int32_t count);
void PF_WriteByte(int slot, uint8_t value);
void PF_WriteWord(int slot, uint16_t value);
void PF_WriteLong(int slot, uint32_t value);
void PF_WriteLongBE(int slot, uint32_t value);
bool PF_TouchFilePosition(int slot, int32_t offset);

// The slot row (for messages and tests); slot must be 0..15.
const FileSlot& PF_SlotInfo(int slot);
int PF_LastUsedSlot();

// Closes every file and clears the table (restart and tests).
void ResetFileHandles();
