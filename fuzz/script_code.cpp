// Runs arbitrary byte code as a script of a game of one room, through every
// opcode family of the build the input picks: the engine starts on the game,
// the code goes in as global script 9, the script starts right after the
// game's reset (its boot script has entered the room) and the scheduler runs
// the game's first frames. No crash, no hang and no sanitizer report; a fatal
// report is a fine end. Every opcode counts against a budget, so that a
// loop of the code ends the input instead of hanging it.
//
// The first byte picks the build and whether the rest is the code as it
// stands or a list of instructions: pushes of small values and strings, and
// opcodes of any family with operand bytes after them, so that most opcodes
// find values on the stack.
//
// Opcodes that reach outside the process (starting a program, deleting,
// renaming, creating folders, opening files, saving under a name) end the
// script here instead; settings files written go to the settings held in
// memory.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "gfx/virtual_screens.h"
#include "fuzz/fuzz_harness.h"
#include "platform/profile_file.h"
#include "script/opcode_table.h"
#include "script/opcodes.h"
#include "script/random_range.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "shell/startup.h"
#include "store/globs.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "testkit/box_set.h"
#include "testkit/fake_clock.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/strip_encoders.h"

namespace {

constexpr char kGame[] = "scriptfuzz";
constexpr int kFuzzScript = 9;
constexpr int kHeapBytes = 1 << 20;
constexpr int kStepBudget = 4000;
constexpr int kFrames = 4;
// Every input starts at this clock reading and with this random seed, so
// that it runs alike however many ran before it.
constexpr uint32_t kStartMs = 5000;
constexpr uint32_t kRandomSeed = 12345;
constexpr size_t kMaxCode = 2048;
// The room shows in a band of 32 rows at the window's foot, under a panel,
// as in games with verbs over the scene: the full redraw of each input's
// first frame then takes a small part of the input's time.
constexpr int kSceneTop = 448;
// The strip method of a byte run-length picture without transparency.
constexpr uint8_t kByteRleOpaque = 9;

// Every opcode byte that has a handler, in the order the input's selector
// bytes pick them.
constexpr uint8_t kOpcodes[] = {
#define BRELT_OPCODE_BYTE(number, name, handler) number,
    BRELT_ALL_OPCODES(BRELT_OPCODE_BYTE)
#undef BRELT_OPCODE_BYTE
};

// Opcodes that would touch the world outside the run.
constexpr uint8_t kOutward[] = {kOpOpenFile, kOpDeleteFile, kOpRenameFile, kOpMakeDirectory};

struct BudgetSpent {};

struct Run {
    std::optional<testkit::FakeClock> clock;
    std::string folder;
    int steps = 0;
    OpcodeHandler original[kNumOpcodes] = {};
    // What the first start read of the data-file names and the index and
    // every later start keeps (fuzzkit::ResetForTheSameGame).
    std::optional<fuzzkit::ProgramStartState> programStart;
};
Run g_run;

template <size_t kOpcode>
void CountedOpcode() {
    if (++g_run.steps > kStepBudget) throw BudgetSpent{};
    g_run.original[kOpcode]();
}

void EndInstead() {
    ++g_run.steps;
    EndCurrentScript();
}

// Sub-opcodes that reach outside: the system command's program start and
// the room command's save or load by name end the script; the others run.
struct OutwardSubop {
    uint8_t opcode;
    uint8_t subop;
};
constexpr OutwardSubop kOutwardSubops[] = {{kOpSystemCommand, 251}, {kOpRoomCommand, 221}};

// The sub-opcode byte the handler is about to fetch; -1 when the PC is at the
// end of the code.
int NextCodeByte() {
    const ScriptRegisters& r = g_scriptRegisters;
    const uint8_t* base = *r.baseRef;
    return base && r.pc < r.codeSize ? base[r.pc] : -1;
}

template <uint8_t kOpcode>
void WithoutOutwardSubops() {
    if (++g_run.steps > kStepBudget) throw BudgetSpent{};
    for (const OutwardSubop& o : kOutwardSubops) {
        if (o.opcode == kOpcode && NextCodeByte() == o.subop) {
            EndCurrentScript();
            return;
        }
    }
    g_run.original[kOpcode]();
}

template <size_t... I>
constexpr std::array<OpcodeHandler, sizeof...(I)> Counters(std::index_sequence<I...>) {
    return {&CountedOpcode<I>...};
}
constexpr auto kCounters = Counters(std::make_index_sequence<kNumOpcodes>());

// Puts the counting handlers in front of the table's handlers, unless they
// are there already (the table is built again by each engine reset).
void CountEveryOpcode() {
    if (OpcodeTable[0] == kCounters[0]) return;
    for (int op = 0; op < kNumOpcodes; ++op) {
        g_run.original[op] = OpcodeTable[op];
        OpcodeTable[op] = kCounters[op];
    }
    for (uint8_t op : kOutward) OpcodeTable[op] = EndInstead;
    OpcodeTable[kOpSystemCommand] = WithoutOutwardSubops<kOpSystemCommand>;
    OpcodeTable[kOpRoomCommand] = WithoutOutwardSubops<kOpRoomCommand>;
}

// The room: as wide as the window and as tall as the band it shows in, sky
// over ground with the ground's walk box, in the sample palette. Each input
// loads and draws it, so that a room of the band's size spares the reading
// and drawing of rows that never show.
void AddStage(testkit::GameBuilder& g) {
    constexpr int kWidth = 640, kHeight = 480 - kSceneTop, kHorizon = kHeight / 2;
    std::vector<testkit::Bytes> strips;
    for (int s = 0; s < kWidth / kStripWidth; ++s) {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kStripWidth; ++x)
                pixels.push_back(y < kHorizon ? testkit::kSampleSkyColour : testkit::kSampleGroundColour);
        strips.push_back(testkit::Strip(kByteRleOpaque, testkit::EncodeByteRle(testkit::StripPixelsInRows(pixels))));
    }
    // Box 0 is never walked on; box 1 is the ground.
    g.AddRoom(1, "stage")
        .Size(kWidth, kHeight)
        .StripPicture(strips)
        .Palettes({testkit::SampleRoomPalette()})
        .BoxSet({testkit::RectBox(0, 0, 5, 5), testkit::RectBox(0, kHorizon, kWidth - 1, kHeight - 1)}, {{}, {}},
                true);
}

void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    g_run.folder = testkit::MakeTempDir("script_code_fuzz");
    testkit::ScriptAssembler boot;
    boot.Assemble("OpPushWord " + std::to_string(kSceneTop) + "\nOpPushByte 0\nOpRoomCommand 174\n");
    boot.PushValue(1).LoadRoom().EndScript();
    testkit::GameBuilder g(kGame, g_run.folder);
    AddStage(g);
    testkit::AddSampleCast(g);
    g.AddScript(1, boot.Finish());
    g.AddScript(kFuzzScript, testkit::ScriptAssembler().EndScript().Finish());
    g.Write();
    g.WriteSettings();
    platform::ProfileWrite(testkit::SettingsFilePath(), kGame, kKeyHeapSize, std::to_string(kHeapBytes));
    // The settings as written are what every input starts from.
    HoldProfilesInMemory(true);
    g_run.clock.emplace(kStartMs);
    if (!InitClock()) std::abort();
}

// The input's instructions: pushes of small values and strings, and opcodes
// with operand bytes.
std::vector<uint8_t> Instructions(const uint8_t* data, size_t size) {
    std::vector<uint8_t> code;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size && code.size() < kMaxCode) {
        const uint8_t pick = next();
        if (pick < 0x50) {
            code.insert(code.end(), {kOpPushByte, next()});
        } else if (pick < 0x60) {
            code.insert(code.end(), {kOpPushWord, next(), next()});
        } else if (pick < 0x68) {
            code.push_back(kOpPushString);
            for (int n = next() % 9; n > 0; --n) code.push_back(static_cast<uint8_t>('a' + next() % 26));
            code.push_back(0);
        } else {
            code.push_back(kOpcodes[next() % sizeof kOpcodes]);
            for (int n = pick % 4; n > 0; --n) code.push_back(next());
        }
    }
    return code;
}

void PutScript(const std::vector<uint8_t>& code) {
    const auto size = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, kFuzzScript, static_cast<int32_t>(size));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, size);
    if (!code.empty()) std::memcpy(p + 8, code.data(), code.size());
}

// The first start is a program's; the later ones keep what it read of the
// data-file names and the index, and check that it is as the first left it.
void StartGame(BuildId build) {
    SelectBuild(build);
    SetGameSection(kGame);
    const bool first = !g_run.programStart;
    if (first) {
        SetProgramLocation((g_run.folder + "/").c_str(), kGame);
        SetupDataFileNames();
    }
    PlatformStartLoader();
    g_run.clock->Set(kStartMs);
    if (first)
        EngineStart();
    else
        EngineStartOnHeldIndex();
    SeedRandom(kRandomSeed);
    EngineReset();
    if (first)
        g_run.programStart = fuzzkit::ProgramStartState::Now();
    else if (!g_run.programStart->HoldsNow())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 1 || size > 4 * kMaxCode) return 0;
    const BuildId build = kAllBuilds[data[0] % std::size(kAllBuilds)];
    std::vector<uint8_t> code =
        (data[0] & 4) ? std::vector<uint8_t>(data + 1, data + size) : Instructions(data + 1, size - 1);
    if (code.size() > kMaxCode) code.resize(kMaxCode);
    code.push_back(kOpEndScript);

    g_run.steps = 0;
    try {
        fuzzkit::RunUntilFatal([&] {
            StartGame(build);
            CountEveryOpcode();
            PutScript(code);
            StartScript(kFuzzScript, 0, 0, 0, nullptr);
            // The game's first frame after its reset, unpainted, then
            // painted ones: code that ends before them spares the
            // room's first full redraw.
            for (int frame = 0; frame <= kFrames; ++frame) {
                if (frame > 0) g_run.clock->Advance(50);
                CountEveryOpcode();
                EngineFrame(frame > 0 ? 1 : 0);
            }
        });
    } catch (const BudgetSpent&) {
    }
    fuzzkit::ResetForTheSameGame();
    return 0;
}
