// Arbitrary bytes arrive from a peer as one message for a game of brelt90r
// that plays in a session on the in-memory network, and the game takes it
// with PN_ReceiveMessage. No crash, no sanitizer report, and never a fatal
// report: a peer cannot make the interpreter report one. Whatever the game
// sends back is one reply of 12 bytes to that peer, and no tracked memory is
// left behind.
//
// The first byte: bit 0 names the start script in variable 98 (else 0),
// bit 1 the array script in variable 101 (else 0), bit 2 fills the array
// table first. The rest is the message (at most 1032 bytes).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "fuzz/fuzz_harness.h"
#include "net/net_messages.h"
#include "net/net_play.h"
#include "platform/profile_file.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "testkit/fake_clock.h"
#include "testkit/game_builder.h"
#include "testkit/net_hub.h"
#include "testkit/script_assembler.h"

namespace {

constexpr char kGame[] = "netfuzz";
constexpr int kHeapBytes = 1 << 20;
constexpr int kStartScript = 20, kArrayScript = 22;
constexpr int kFillVar = 150;

struct Run {
    std::optional<testkit::FakeClock> clock;
    std::string folder;
    // The tracked blocks alive between inputs: those of the data-file names
    // and the index that the first start read and the later ones keep.
    int trackedBetweenInputs = -1;
    std::optional<fuzzkit::ProgramStartState> programStart;
};
Run g_run;

void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    g_run.folder = testkit::MakeTempDir("net_messages_fuzz");
    testkit::GameBuilder g(kGame, g_run.folder);
    g.Maxs().arrays = 16;
    g.AddRoom(1, "hall");
    g.AddScript(1, testkit::ScriptAssembler(BuildId::k90r).EndScript().Finish());
    // The start script leaves the sum of its first two arguments; the array
    // script keeps its array.
    testkit::ScriptAssembler start(BuildId::k90r);
    start.PushVariable(testkit::Local(0)).PushVariable(testkit::Local(1)).Add().EndScript();
    g.AddScript(kStartScript, start.Finish());
    testkit::ScriptAssembler array(BuildId::k90r);
    array.PushVariable(testkit::Local(0)).WriteVariable(testkit::Global(200)).EndScript();
    g.AddScript(kArrayScript, array.Finish());
    g.Write();
    g.WriteSettings();
    platform::ProfileWrite(testkit::SettingsFilePath(), kGame, kKeyHeapSize, std::to_string(kHeapBytes));
    HoldProfilesInMemory(true);
    g_run.clock.emplace(5000);
    if (!InitClock()) std::abort();
}

// The first start is a program's; the later ones keep what it read of the
// data-file names and the index, and check that it is as the first left it.
void StartGame() {
    SelectBuild(BuildId::k90r);
    SetGameSection(kGame);
    const bool first = !g_run.programStart;
    if (first) {
        SetProgramLocation((g_run.folder + "/").c_str(), kGame);
        SetupDataFileNames();
    }
    PlatformStartLoader();
    if (first)
        EngineStart();
    else
        EngineStartOnHeldIndex();
    EngineReset();
    if (first)
        g_run.programStart = fuzzkit::ProgramStartState::Now();
    else if (!g_run.programStart->HoldsNow())
        std::abort();
}

// The game joins "alpha", hosted by Ann on another machine, as Bob.
bool JoinSession(int32_t* ann, int32_t* bob) {
    testkit::NetHub& hub = testkit::NetHub::Get();
    hub.Reset();
    hub.HostSession(NetApplicationId(), "alpha", {"Ann"});
    if (!AttachNetCompanion(hub.Table()) || PN_EnumConnections() != 1 || !PN_SelectConnection(0) ||
        PN_ScanSessions() != 1 || !PN_JoinSession(0) || !PN_CreatePlayer("Bob"))
        return false;
    *ann = hub.sessions[0].players[0].id;
    *bob = PN_GetLocalPlayer();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 1 || size > 1 + kNetMessageBufferSize) return 0;
    if (!fuzzkit::RunUntilFatal(StartGame)) std::abort();
    int32_t ann = 0, bob = 0;
    if (!JoinSession(&ann, &bob)) std::abort();
    SetGlobalVar(kVarRemoteStartScript, (data[0] & 1) ? kStartScript : 0);
    SetGlobalVar(kVarReceiveArrayScript, (data[0] & 2) ? kArrayScript : 0);
    if (data[0] & 4)
        for (int var = kFillVar; CountFreeArrays() > 0; ++var) DimArray(var, kArrayByte, 0, 0, 0, 0);

    testkit::NetHub& hub = testkit::NetHub::Get();
    if (!hub.Deliver(ann, bob, std::vector<uint8_t>(data + 1, data + size))) std::abort();
    const int depth = GetStackDepth();
    if (!fuzzkit::RunUntilFatal(PN_ReceiveMessage)) std::abort();
    if (GetStackDepth() != depth || !hub.queues[0].empty()) std::abort();
    for (const testkit::HubMessage& m : hub.sent)
        if (m.to != ann || m.bytes.size() != kNetReplySize) std::abort();
    if (hub.sent.size() > 1) std::abort();

    PN_DeinitNetSubSystem();
    if (hub.liveObjects != 0) std::abort();
    hub.Reset();
    fuzzkit::ResetForTheSameGame();
    if (g_run.trackedBetweenInputs < 0) g_run.trackedBetweenInputs = PM_liveCount();
    if (PM_liveCount() != g_run.trackedBetweenInputs) std::abort();
    return 0;
}
