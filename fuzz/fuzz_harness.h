// What the fuzz targets share: the test kit's environment, a run that takes
// a fatal report as the expected end of bad data, and the check that an
// input left no tracked memory behind.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "engine/module_reset.h"
#include "store/index_file.h"
#include "system/data_file_names.h"
#include "system/settings.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"

namespace fuzzkit {

// Fatal reports throw, and the settings file lies in a private folder
// ($BRELT_WINDIR), never the real one. The settings are held in memory from
// here on: an input's writes (a fatal report's record among them) never
// reach the disk, and each input starts from the settings as they are now.
// Answers the tracked blocks alive now: every input must come back to that
// count.
inline int InstallFuzzEnvironment() {
    testkit::InstallTestEnvironment();
    HoldProfilesInMemory(true);
    return PM_liveCount();
}

// What an input may have changed outside the engine's modules: the settings
// (back to the text held at start) and the dialogs recorded.
inline void ResetSettingsAndDialogs() {
    RestoreHeldProfiles();
    testkit::ClearDialogs();
    testkit::ClearDialogScripts();
}

// Resets every module of the engine, the settings and the dialogs. The
// engine's large tables freed here are kept for the next input's set-up,
// which sizes them alike.
inline void ResetAllForNextInput() {
    PM_keepFreedBlocks(true);
    ResetAllModules();
    PM_keepFreedBlocks(false);
    ResetSettingsAndDialogs();
}

// ResetAllForNextInput for a target that starts the same game for every
// input: the data-file names and the index file's first pass stay (no game
// changes them), and the next start is EngineStartOnHeldIndex.
inline void ResetForTheSameGame() {
    PM_keepFreedBlocks(true);
    ResetModulesButProgramStart();
    PM_keepFreedBlocks(false);
    ResetSettingsAndDialogs();
}

// What ResetForTheSameGame keeps, as the game reads it: the data-file names,
// the index's maxima and its room table. A target takes it after its first
// start (a fresh one) and compares it after each later start: an input that
// changed any of it would carry the change to the next.
struct ProgramStartState {
    std::vector<std::string> names;
    IndexMaxima maxima{};
    std::vector<std::string> rooms;

    static ProgramStartState Now() {
        ProgramStartState s;
        s.ReadNow();
        return s;
    }
    // Whether the state now is still this one. Read into storage kept from
    // the check before, so that a check per input allocates nothing.
    bool HoldsNow() const {
        static ProgramStartState now;
        now.ReadNow();
        return now == *this;
    }
    // Reads the state as it is now, reusing the strings already held.
    void ReadNow() {
        size_t at = 0;
        auto next = [](std::vector<std::string>& list, size_t& i) -> std::string& {
            if (i == list.size()) list.emplace_back();
            std::string& t = list[i++];
            t.clear();
            return t;
        };
        auto text = [](std::string& to, const char* t) { to.append(t ? t : "(none)"); };
        for (const char* name : {DataDirectory(), BaseName(), BasePath(), DefaultsFileName(), IndexFileName(),
                                 SpeechFileName(), MusicFileName(), HelpFileName(), LFLPath(), TLKPath(), MUSPath()})
            text(next(names, at), name);
        for (int digit = 0; digit <= 5; ++digit) text(next(names, at), ZVFileName(digit));
        std::string& flags = next(names, at);
        flags.append(std::to_string(ShowGlobLoadsFlag())).append(" ").append(std::to_string(StopOnGlobLoadsFlag()));
        names.resize(at);
        maxima = GetIndexMaxima();
        at = 0;
        for (int room = 0; room < NumberOfRooms(); ++room) {
            std::string& r = next(rooms, at);
            r.append(std::to_string(RoomDiskNumber(room))).append(" ").append(std::to_string(RoomFileOffset(room)));
            r.append(" ");
            text(r, RoomNumberToName(room));
        }
        rooms.resize(at);
    }
    bool operator==(const ProgramStartState& o) const {
        return names == o.names && std::memcmp(&maxima, &o.maxima, sizeof maxima) == 0 && rooms == o.rooms;
    }
};

// Runs f; answers false when it ended in a fatal report.
template <typename F>
bool RunUntilFatal(F f) {
    try {
        f();
        return true;
    } catch (const FatalError&) {
        return false;
    }
}

// Resets every module and stops the run when the input leaked a table.
inline void ResetAndCheckTracked(int trackedAtStart) {
    ResetAllForNextInput();
    if (PM_liveCount() != trackedAtStart) std::abort();
}

// Cuts the input into blocks: each takes its tag from the first byte (one
// of tags), its length from the second (cut to what is left) and its payload
// from the bytes after. Answers them inside a container block.
inline testkit::Bytes BlocksFromBytes(const char* container, std::initializer_list<const char*> tags,
                                      const uint8_t* data, size_t size) {
    const std::vector<const char*> names(tags);
    std::vector<testkit::Bytes> children;
    size_t at = 0;
    while (at + 2 <= size) {
        const char* tag = names[data[at] % names.size()];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        children.push_back(testkit::MakeBlock(tag, testkit::Bytes(data + at + 2, data + at + 2 + length)));
        at += 2 + length;
    }
    return testkit::MakeContainer(container, children);
}

// The input as a file for a reader that checks a good file: the first four
// bytes (little-endian) choose. With the top bit set the rest is the whole
// file; otherwise the rest overwrites the good file from that offset (modulo
// its size), so most inputs are near-valid. An input under four bytes gives
// nothing.
inline std::vector<uint8_t> PatchedOrWhole(const std::vector<uint8_t>& good, const uint8_t* data,
                                           size_t size) {
    if (size < 4) return {};
    const uint32_t where = ReadLE32(data);
    if (where & 0x80000000u) return std::vector<uint8_t>(data + 4, data + size);
    std::vector<uint8_t> file = good;
    const size_t at = where % file.size();
    const size_t length = std::min(size - 4, file.size() - at);
    std::memcpy(file.data() + at, data + 4, length);
    return file;
}

}  // namespace fuzzkit
