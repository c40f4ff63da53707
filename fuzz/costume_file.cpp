// A loose costume file of arbitrary bytes, loaded by a script through the
// costume command: the script names costume 1 and loads it from the file.
// Bad data must end in a fatal report (here a FatalError) or a failed read,
// never a crash, a hang or a read outside the file or the glob.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "fuzz/fuzz_harness.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/resource_game.h"
#include "testkit/script_assembler.h"
#include "testkit/small_game.h"

namespace {

constexpr int kCostume = 1;
int g_trackedAtStart = 0;

void PutScript(const testkit::Bytes& code) {
    const auto size = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, 1, static_cast<int32_t>(size));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, size);
    std::memcpy(p + 8, code.data(), code.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    static const std::string path = testkit::MakeTempDir("fuzz_costume_file") + "/costume.akos";
    (void)init;
    if (size > (1u << 16)) return 0;
    testkit::WriteLooseCostumeFile(path, testkit::Bytes(data, data + size));

    testkit::SizeSmallGame({.variables = 256,
                            .roomLocalVariables = 16,
                            .arrays = 4,
                            .scripts = 4,
                            .costumes = 4,
                            .heapKb = 256});
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    InitOpcodeTable();
    testkit::ScriptAssembler a;
    a.PushValue(kCostume).CostumeCommand(57).PushStringArgument(path).CostumeCommand(49).EndScript();
    PutScript(a.Finish());
    if (fuzzkit::RunUntilFatal([] { StartScript(1, 0, 0, 0, nullptr); })) {
        // What was read is the file's block, whole.
        if (const uint8_t* glob = GetRawGlobAddr(kGlobCostume, kCostume)) {
            const int32_t held = GetGlobHeapSize(kGlobCostume, kCostume);
            if (size < 8 || static_cast<int64_t>(BlockSize(glob)) > held ||
                std::memcmp(glob, data, static_cast<size_t>(BlockSize(glob))) != 0)
                std::abort();
        }
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
