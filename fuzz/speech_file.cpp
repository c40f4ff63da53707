// Speech lines from an arbitrary speech file: each line's offset and size
// come from the input (as a script or a talk text gives them), its bytes
// from the file, and a line of a loose file (project mode) takes its size
// from the file's own block header. Each line read is started on the speech
// channel and played a little on a fake back end. Bad data must end in a
// fatal report (here a FatalError), never a crash, a hang or a read outside
// a block.
//
// The input: a byte that gives the number of lines (up to four) and whether
// the loose file is played too, the lines' offsets and sizes (4 bytes each,
// little-endian), then the file's bytes, which serve as the speech file and
// as the loose file.
#include <cstdint>
#include <string>

#include "core/byte_order.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/sound_fuzz.h"
#include "platform/profile_file.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "sound/speech_lines.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "testkit/fake_sound_backend.h"
#include "testkit/masked_file.h"

namespace {

constexpr char kGame[] = "speechfuzz";
constexpr int kSounds = 4;
constexpr int kMaxLines = 4;

std::string g_folder;
int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
    g_folder = testkit::MakeTempDir("speech_file_fuzz") + "/";
    testkit::MakeTempDir("speech_file_fuzz/talk/line");
    platform::ProfileWrite(testkit::SettingsFilePath(), kGame, kKeyTLKPath, g_folder + "talk/");
    HoldProfilesInMemory(true);
}

void StartGame(bool projectMode) {
    if (projectMode) {
        const char* argv[] = {"program", "-d"};
        ParseCommandLine(2, argv);
    }
    SetGameSection(kGame);
    SetProgramLocation(g_folder.c_str(), kGame);
    SetupDataFileNames();
    PF_InitFileSubSystem();
    fuzzkit::StartSoundStore(kSounds);
    SetGlobalVar(kVarSpeechChannel, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 1 || size > (1u << 16)) return 0;
    const int lines = data[0] % (kMaxLines + 1);
    const bool looseFile = data[0] & 0x80;
    const size_t header = 1 + 8 * static_cast<size_t>(lines);
    if (size < header) return 0;
    const testkit::Bytes file(data + header, data + size);
    testkit::WritePlainFile(g_folder + kGame + ".ZV2", file);
    if (looseFile) testkit::WritePlainFile(g_folder + "talk/line/line.tlk", file);
    StartGame(looseFile);
    {
        testkit::FakeSoundBackEnd out;
        fuzzkit::RunUntilFatal([&] {
            for (int n = 0; n < lines; ++n) {
                const uint8_t* line = data + 1 + 8 * n;
                PlayTalkieLine(static_cast<int32_t>(ReadLE32(line)), static_cast<int32_t>(ReadLE32(line + 4)),
                               0, 0);
                ProcessSoundQue();
                UpdateSounds();
                (void)IsTalkieRunning();
            }
            if (looseFile) {
                PlayTalkieFile("line.tlk", 0, 0);
                ProcessSoundQue();
                UpdateSounds();
            }
            StopTalkie();
            StopAllSounds();
        });
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
