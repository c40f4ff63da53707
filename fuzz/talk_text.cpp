// Talk text from arbitrary bytes, escape tokens included. The first bytes
// choose print slot 0's settings (position, right limit, centred, over an
// actor, no talk animation), the talker (the narrator or an actor in the
// room), variables 47 and 48 and the frame lengths; the rest is a run of
// zero-terminated messages. Each one is talked through `ActorTalk` and
// shown over frames of `ProcessTalk` with a real charset (glyphs of every
// width, x and y offset, some codes without one); the first message is
// also printed at once onto the room with the same settings. The text is read where the fuzzer put it,
// with no zero after it, so a read past its end trips the sanitizer. A fatal
// report for bad text ends an input; tracked memory must come back to where
// it started.
#include "world/talk_text.h"

#include <cstdint>

#include "fuzz/fuzz_harness.h"
#include "fuzz/text_room.h"
#include "gfx/print_slots.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "testkit/charset_builder.h"
#include "world/actors.h"
#include "world/camera.h"

namespace {

constexpr int kCharset = 1;
constexpr int kRoom = 1;  // the text room
constexpr int kActor = 3;
constexpr size_t kSettingsBytes = 10;
// Talks per input and frames after each.
constexpr int kMaxTalks = 8;
constexpr int kFramesPerTalk = 120;

int g_trackedAtStart = 0;

// Glyphs for most codes: widths 0 to 12, heights 1 to 12, x and y offsets
// from -3 to 3; every seventh code has none.
testkit::Bytes FuzzCharset() {
    testkit::CharsetSpec spec;
    spec.lineHeight = 11;
    for (int code = 1; code < 256; ++code) {
        if (code % 7 == 0) continue;
        testkit::GlyphSpec g;
        g.code = code;
        g.width = static_cast<uint8_t>(code % 13);
        g.height = static_cast<uint8_t>(1 + code % 12);
        g.xOffset = static_cast<int8_t>(code % 7 - 3);
        g.yOffset = static_cast<int8_t>(code % 5 - 2);
        g.pixels.resize(static_cast<size_t>(g.width) * g.height);
        for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = (i + code) % 3 == 0 ? 1 : 0;
        spec.glyphs.push_back(g);
    }
    return testkit::MakeCharset(spec);
}

int16_t Int16At(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

void SetUpRoom() {
    fuzzkit::SetUpTextRoom();
    RegisterGlobType(kGlobTemp, 8);
    AllocateGlob(kGlobTemp, kMessageStackGlob, kMessageStackBytes);
    static const testkit::Bytes charset = FuzzCharset();
    fuzzkit::PutOffHeapGlob(kGlobCharset, kCharset, charset.data(), charset.size());
    SetCameraPosition(320, 320);
    RememberCameraPosition();
}

// Slot 0 and the talker from the settings bytes: x, y and the right limit
// (16 bits each), the flags, variable 48, then the frame length.
int ApplySettings(const uint8_t* p) {
    PrintSlot& s = MutablePrintSlot(0);
    s.x = s.defaultX = Int16At(p);
    s.y = s.defaultY = Int16At(p + 2);
    s.rightLimit = s.defaultRightLimit = Int16At(p + 4);
    const uint8_t flags = p[6];
    s.centred = flags & 1;
    s.aboveActor = (flags >> 1) & 1;
    s.noTalkAnimation = (flags >> 2) & 1;
    s.charset = s.defaultCharset = kCharset;
    s.colour = 15;
    s.talkLeft = -1;
    SetGlobalVar(kVarTalkTiming47, (flags >> 3) & 1);
    SetGlobalVar(kVarTalkTiming48, p[7] % 16);
    SetGlobalVar(kVarDefaultTextColour, 7);

    ActorRecord& a = MutableActorRecord(kActor);
    a.room = kRoom;
    a.x = Int16At(p + 2) * 2;
    a.y = Int16At(p) / 2;
    a.elevation = static_cast<int16_t>(p[8] - 128);
    a.talkX = p[8] % 64 - 32;
    a.talkY = -p[9];
    a.scaleX = p[9];
    a.scaleY = static_cast<uint8_t>(255 - p[9]);
    a.talkCharset = (flags >> 5) & 1 ? kCharset : 0;
    SetTalkActor((flags >> 4) & 1 ? kActor : kNarrator);
    return 1 + p[8] % 15;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < kSettingsBytes || size > (1u << 12)) return 0;
    SetUpRoom();
    const int jiffies = ApplySettings(data);
    const uint8_t* text = data + kSettingsBytes;
    const size_t textSize = size - kSettingsBytes;

    fuzzkit::RunUntilFatal([&] {
        SetMessageSource(text, textSize);
        for (int talk = 0; talk < kMaxTalks; ++talk) {
            ActorTalk();
            for (int frame = 0; frame < kFramesPerTalk && TalkStateByte() != kTalkIdle; ++frame) {
                CountDownTalkDelay(jiffies);
                ProcessTalk();
            }
        }
        StopTalking();
    });
    fuzzkit::RunUntilFatal([&] {
        SetMessageSource(text, textSize);
        MutablePrintSlot(1) = GetPrintSlot(0);
        PrintTextMessage(1, true);
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
