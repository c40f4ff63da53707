// The execution registers of the script machine and the fetches of opcode
// bytes and inline operands from the running script's code.
//
// The fetches run for every byte of every script, so they are inline and
// work on the registers directly. The code resource may move between any two
// fetches (anything that allocates can compact the heap): each fetch compares
// the code base with the directory entry that holds the resource's address
// and, when they differ, resolves the base again and keeps the PC's offset.
// The PC is kept as an offset, and a fetch outside the code is a fatal
// report instead of a read past the resource.
#pragma once

#include <cstdint>
#include <string>

#include "script/plugin_host.h"
#include "script/scheduler.h"
#include "store/globs.h"

// What the registers point at while no code is resolved: a stray fetch then
// finds no code and is reported.
inline uint8_t* const kNoScriptCode = nullptr;

struct ScriptRegisters {
    int32_t currentSlot = kStopMarker;
    uint8_t* codeBase = nullptr;
    // The directory entry that holds the code resource's address; points at
    // codeBase itself for code that never moves (outside the glob heap).
    uint8_t* const* baseRef = &kNoScriptCode;
    uint32_t codeSize = 0;   // bytes of the code resource that may be read
    uint32_t pc = 0;         // offset of the next byte from codeBase
    uint32_t lastFetch = 0;  // the PC right after the last opcode byte
    int currentOpcode = 0;
};

// The one set of registers. Owned by the scheduler, which defines it beside
// its state record; only the fetches below and the scheduler touch it.
extern ScriptRegisters g_scriptRegisters;
// The 25 locals of every slot (the scheduler owns them; the variable opcodes
// resolve local references inline).
extern int32_t g_scriptLocals[kNumScriptSlots][kNumLocals];

// Activity codes pushed while the code base is resolved again.
inline constexpr int kActivityNestedResume = 11;
inline constexpr int kActivityFetchByte = 12;
inline constexpr int kActivityFetchDword = 13;
inline constexpr int kActivityFetchWord = 14;
inline constexpr int kActivityFetchVarRef = 15;
inline constexpr int kActivityNestedStart = 16;

// ---- The common fetch of a code glob, inline ----
// FetchYoungGlob of a glob of type (1..kMaxGlobType): a resident glob fetched
// lately, with nothing to validate, finish, redirect or ask the plug-in,
// loses its clean bit and is answered with its directory entry; anything
// else answers nullptr with nothing changed.
inline uint8_t* FetchYoungCodeGlob(int type, int number, uint8_t* const*& entry) {
    const GlobFetchColumns& c = g_globFetchColumns[type];
    if (number < 1 || number >= c.count || PluginServesGlobs()) [[unlikely]]
        return nullptr;
    uint8_t* const base = c.addrTable[number];
    uint8_t& status = c.status[number];
    if (base == nullptr || (status & kGlobQueuedBit) != 0 || (c.timeStamp[number] & kGlobAgeMask) != 1)
        [[unlikely]]
        return nullptr;
    status &= static_cast<uint8_t>(~kGlobCleanBit);
    entry = &c.addrTable[number];
    return base;
}
// Resolves the base again after the code moved, keeping the PC's offset.
void ReloadMovedScriptCode(int activity);
// Fatal report of a fetch of width bytes at the PC outside the code.
[[noreturn]] void ReportScriptPCOutsideCode(int width);

namespace script_fetch_detail {

inline const uint8_t* Take(int width, int activity) {
    ScriptRegisters& r = g_scriptRegisters;
    if (r.codeBase != *r.baseRef) [[unlikely]]
        ReloadMovedScriptCode(activity);
    if (static_cast<uint64_t>(r.pc) + static_cast<uint64_t>(width) > r.codeSize) [[unlikely]]
        ReportScriptPCOutsideCode(width);
    const uint8_t* p = r.codeBase + r.pc;
    r.pc += static_cast<uint32_t>(width);
    return p;
}

}  // namespace script_fetch_detail

// Unsigned byte (opcodes, sub-opcodes, pushed bytes).
inline int FetchScriptByte() {
    return *script_fetch_detail::Take(1, kActivityFetchByte);
}

// 16-bit little-endian, sign-extended (pushed words, jump offsets).
inline int32_t FetchScriptWord() {
    const uint8_t* p = script_fetch_detail::Take(2, kActivityFetchWord);
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// 16-bit little-endian, unsigned (variable references, counts).
inline int FetchScriptVarRef() {
    const uint8_t* p = script_fetch_detail::Take(2, kActivityFetchVarRef);
    return p[0] | (p[1] << 8);
}

// 32-bit little-endian, signed.
inline int32_t FetchScriptDword() {
    const uint8_t* p = script_fetch_detail::Take(4, kActivityFetchDword);
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Moves the PC by a jump offset counted from the byte after the offset word.
// A target outside the code is caught by the next fetch.
inline void JumpScriptPC(int32_t offset) {
    g_scriptRegisters.pc += static_cast<uint32_t>(offset);
}

// The PC as an offset from the code base (the override PC, stepping back).
inline uint32_t ScriptPCOffset() {
    return g_scriptRegisters.pc;
}
inline void SetScriptPCOffset(uint32_t pc) {
    g_scriptRegisters.pc = pc;
}

// Pushes the zero-terminated text at the PC onto the string stack and moves
// the PC past its terminator.
void FetchScriptStringToStack();
// Copies the zero-terminated text at the PC and moves the PC past its
// terminator; the copy stays valid when the code moves.
std::string FetchScriptText();
