/*
 * Keeps a fixed table of numbered slots for every open file and maps slot numbers onto platform
 * file handles. PF_Open takes the first free slot from 1 upward and records the path, the XOR mask
 * and a new serial. Every later call checks its slot through Slot, which also records it as the
 * last used. Reads undo the slot's mask, and a short read or write sets a flag that stays until
 * PF_ClearError. Init, Deinit and Reset all leave the table cleared, with every handle at -1.
 */
#include "system/file_handles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "platform/file_io.h"
#include "platform/win_path.h"

namespace {

struct FileHandleState {
    // Zero-initialising the slots would make 0 the closed handle, so each one is set to -1 here.
    FileHandleState() {
        for (FileSlot& s : slots) s.systemHandle = -1;
    }
    FileSlot slots[kNumFileSlots] = {};
    int lastUsed = kNoFile;
    // Counts up by one for each successful open, so the first open gets serial 1 and a cleared
    // slot's serial of 0 never matches a live one.
    uint32_t opens = 0;  // serial of the last open
};

FileHandleState g_files;

void ClearSlot(FileSlot& s) {
    s.inUse = false;
    s.systemHandle = -1;
    s.mask = 0;
    s.flags = 0;
    s.serial = 0;
    s.path[0] = '\0';
}

void ClearTable() {
    for (FileSlot& s : g_files.slots) ClearSlot(s);
    g_files.lastUsed = kNoFile;
}

// The open slot row, or the fatal report for anything else.
FileSlot& Slot(int slot) {
    // Row 0 is rejected like any closed slot. Every call that passes this check becomes the last
    // used, queries such as PF_Tell and PF_FileSize included.
    if (slot < 1 || slot >= kNumFileSlots || !g_files.slots[slot].inUse)
        DRISKERROR("Invalid file handle %d", slot);
    g_files.lastUsed = slot;
    return g_files.slots[slot];
}

int32_t ToPosition(int64_t p) {
    // A negative platform result (a failure) becomes -1, and positions past 2 GiB are clamped to
    // INT32_MAX, since slot positions are 32-bit.
    return p < 0 ? -1 : p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

bool ContainsLetter(const char* mode, char letter) {
    return mode && std::strchr(mode, letter) != nullptr;
}

// Writes count bytes and records a short transfer.
int32_t WriteBytes(int slot, const void* data, int32_t count) {
    // A zero or negative count returns 0 before the slot is checked, so even a closed slot is not
    // reported then.
    if (slot == kNoFile || count < 1) return 0;
    FileSlot& s = Slot(slot);
    int64_t n = platform::FileWrite(s.systemHandle, data, static_cast<size_t>(count));
    if (n < count) s.flags |= kShortTransferFlag;
    return static_cast<int32_t>(n);
}

}  // namespace

bool PF_InitFileSubSystem() {
    ClearTable();
    return true;
}

void PF_DeinitFileSubSystem() {
    for (FileSlot& s : g_files.slots)
        if (s.inUse) platform::FileClose(s.systemHandle);
    ClearTable();
}

int PF_Open(const char* path, const char* mode, uint8_t mask) {
    // The length limit keeps the path and its zero inside the 260-byte path buffer of the slot.
    if (!path || std::strlen(path) >= static_cast<size_t>(kMaxPathLength)) return kNoFile;
    int slot = kNoFile;
    for (int i = 1; i < kNumFileSlots; ++i) {
        if (!g_files.slots[i].inUse) {
            slot = i;
            break;
        }
    }
    // All 15 usable slots are open.
    if (slot == kNoFile) return kNoFile;

    FileSlot& s = g_files.slots[slot];
    // The row is filled before the open; if the open fails, ClearSlot undoes it, so the slot stays
    // free.
    std::memcpy(s.path, path, std::strlen(path) + 1);
    s.mask = mask;
    s.flags = 0;

    int fd = -1;
    // The letters are tested in the order r, a, w, so "r+" opens read-only and "rw" reads. A mode
    // with none of the three letters leaves fd at -1 and the open fails.
    if (ContainsLetter(mode, 'r')) {
        // A file that exists as spelled is the one the search would find:
        // the open itself tells, and the search follows only when it fails.
        fd = platform::FileOpen(platform::HostPathAsSpelled(path), platform::FileOpenMode::kRead);
        if (fd < 0) fd = platform::FileOpen(platform::HostPath(path), platform::FileOpenMode::kRead);
    } else if (ContainsLetter(mode, 'a')) {
        // Append opens an existing file for reading and writing, creates it only when that fails,
        // and then starts at its end.
        const std::string host = platform::HostPath(path);
        fd = platform::FileOpen(host, platform::FileOpenMode::kReadWrite);
        if (fd < 0) fd = platform::FileOpen(host, platform::FileOpenMode::kCreateReadWrite);
        if (fd >= 0) platform::FileSeek(fd, 0, kSeekEnd);
    } else if (ContainsLetter(mode, 'w')) {
        fd = platform::FileOpen(platform::HostPath(path), platform::FileOpenMode::kCreateTruncate);
    }
    if (fd < 0) {
        ClearSlot(s);
        return kNoFile;
    }
    s.inUse = true;
    s.systemHandle = fd;
    s.serial = ++g_files.opens;
    g_files.lastUsed = slot;
    return slot;
}

int PF_Close(int slot) {
    // Close always answers kNoFile, so a caller can store the result as its now-closed handle.
    if (slot == kNoFile) return kNoFile;
    FileSlot& s = Slot(slot);
    platform::FileClose(s.systemHandle);
    ClearSlot(s);
    return kNoFile;
}

int32_t PF_Seek(int slot, int32_t offset, int origin) {
    if (slot == kNoFile) return 0;
    return ToPosition(platform::FileSeek(Slot(slot).systemHandle, offset, origin));
}

int32_t PF_Tell(int slot) {
    if (slot == kNoFile) return 0;
    return ToPosition(platform::FileSeek(Slot(slot).systemHandle, 0, kSeekCurrent));
}

int32_t PF_FileSize(int slot) {
    if (slot == kNoFile) return 0;
    return ToPosition(platform::FileLength(Slot(slot).systemHandle));
}

bool PF_Eof(int slot) {
    if (slot == kNoFile) return true;
    // Both calls go through Slot, and the positions compared are the clamped 32-bit ones.
    return PF_Tell(slot) >= PF_FileSize(slot);
}

bool PF_Error(int slot) {
    if (slot == kNoFile) return true;
    return (Slot(slot).flags & kShortTransferFlag) != 0;
}

void PF_ClearError(int slot) {
    if (slot == kNoFile) return;
    Slot(slot).flags &= ~kShortTransferFlag;
}

bool PF_IsLastUsed(int slot) {
    // No validity check: any number that matches the last slot used counts, even after that file
    // was closed.
    return slot != kNoFile && slot == g_files.lastUsed;
}

int32_t PF_Read(int slot, void* buffer, int32_t count) {
    if (slot == kNoFile || count < 1) return 0;
    FileSlot& s = Slot(slot);
    int error = 0;
    int64_t n = platform::FileRead(s.systemHandle, buffer, static_cast<size_t>(count), &error);
    // A platform failure is fatal. A read that merely comes up short only sets the flag on the
    // next line.
    if (n < 0) DRISKERROR("Error (%d) reading file '%s'", error, s.path);
    if (n < count) s.flags |= kShortTransferFlag;
    // The read never brings more than count bytes; saying so here lets the
    // compiler see that the unmasking below stays inside the buffer.
    const int32_t got = n < count ? static_cast<int32_t>(n) : count;
    // Only the bytes that came from the file are unmasked; the rest of the
    // buffer is left as the caller had it. The mask is held apart from the
    // slot: a write through the byte pointer could otherwise be taken to
    // change it, which would keep the loop from being vectorised.
    if (const auto mask = static_cast<uint8_t>(s.mask)) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < got; ++i) bytes[i] ^= mask;
    }
    return got;
}

uint8_t PF_ReadByte(int slot) {
    uint8_t b = 0;
    PF_Read(slot, &b, 1);
    return b;
}

uint16_t PF_ReadWord(int slot) {
    uint16_t lo = PF_ReadByte(slot);
    uint16_t hi = PF_ReadByte(slot);
    // The first byte read is the low one, so the bytes 0x34 then 0x12 give 0x1234.
    return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t PF_ReadLong(int slot) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(PF_ReadByte(slot)) << (8 * i);
    return v;
}

uint32_t PF_ReadLongBE(int slot) {
    uint32_t v = 0;
    // Each new byte moves the earlier ones up, so the first byte read ends up as the most
    // significant.
    for (int i = 0; i < 4; ++i) v = (v << 8) | PF_ReadByte(slot);
    return v;
}

// Bytes past n are still read up to the zero but are dropped. For example, with n = 3 and
// "hello\0" in the file, "hel" is stored, the read stops after the zero, and 3 is returned. With
// slot -1 the buffer still gets its zero, so it must be valid even then.
int32_t PF_ReadString(int slot, char* buffer, int32_t n) {
    if (n < 0) n = 0;
    int32_t stored = 0;
    if (slot != kNoFile) {
        for (;;) {
            uint8_t c = 0;
            if (PF_Read(slot, &c, 1) != 1) break;
            if (c == 0) break;
            if (stored < n) buffer[stored++] = static_cast<char>(c);
        }
    }
    buffer[stored] = '\0';
    return stored;
}

int32_t PF_Write(int slot, const void* buffer, int32_t count) {
    return WriteBytes(slot, buffer, count);
}

void PF_WriteByte(int slot, uint8_t value) {
    WriteBytes(slot, &value, 1);
}

void PF_WriteWord(int slot, uint16_t value) {
    PF_WriteByte(slot, static_cast<uint8_t>(value));
    PF_WriteByte(slot, static_cast<uint8_t>(value >> 8));
}

void PF_WriteLong(int slot, uint32_t value) {
    for (int i = 0; i < 4; ++i) PF_WriteByte(slot, static_cast<uint8_t>(value >> (8 * i)));
}

void PF_WriteLongBE(int slot, uint32_t value) {
    for (int i = 3; i >= 0; --i) PF_WriteByte(slot, static_cast<uint8_t>(value >> (8 * i)));
}

bool PF_TouchFilePosition(int slot, int32_t offset) {
    // There is no -1 check, so a closed slot is fatal here. The one-byte read can set the
    // short-transfer flag at or past the end of the file, and the second seek puts the position
    // back at offset.
    int fd = Slot(slot).systemHandle;
    if (platform::FileSeek(fd, offset, kSeekStart) != offset) return false;
    PF_ReadByte(slot);
    platform::FileSeek(fd, offset, kSeekStart);
    return true;
}

const FileSlot& PF_SlotInfo(int slot) {
    // A slot number out of range gets row 0, which is never handed out and stays cleared.
    return g_files.slots[slot >= 0 && slot < kNumFileSlots ? slot : 0];
}

int PF_LastUsedSlot() {
    return g_files.lastUsed;
}

void ResetFileHandles() {
    PF_DeinitFileSubSystem();
}
