// The host services that take a plug-in's texts, counts, value lists and
// packages, called with arguments from the input, on a small game whose
// script 2 pushes the values the input asks for and whose script 3 pushes
// nothing. The input's first byte is how many values script 2 pushes (0 to
// 3); then records of a selector byte and the bytes the chosen service takes
// (see Call). Bad arguments must end in a fatal report (here a FatalError),
// never a crash, a read past what the plug-in handed over or a leak.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "fuzz/fuzz_harness.h"
#include "plugin/u32_abi.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/plugin_loading.h"
#include "store/globs.h"
#include "system/tracked_memory.h"
#include "testkit/small_game.h"

namespace {

constexpr int kValueCount = 30;
constexpr int kRows[] = {12, 13, 14, 15, 16, 17, 21, 22, 24};

int g_trackedAtStart = 0;

template <typename Fn>
Fn Service(int row) {
    return reinterpret_cast<Fn>(UserCodeServices[row - 1].function);
}

void PutScript(int number, const std::vector<uint8_t>& code) {
    const auto size = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, number, static_cast<int32_t>(size));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, size);
    std::memcpy(p + 8, code.data(), code.size());
}

// The input, read from the front; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Long() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // A length byte, then that many bytes.
    std::string Text() {
        const size_t length = std::min<size_t>(Byte(), size_ - std::min(at_, size_));
        std::string text(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A count from -2 to 29: none, some, the most a script takes, and past it.
int32_t Count(Input& in) {
    return static_cast<int32_t>(in.Byte() % 32) - 2;
}

// One service call; the handle of an array made by row 21 is kept for row 22.
void Call(Input& in, int32_t& lastArray) {
    const int row = kRows[in.Byte() % (sizeof kRows / sizeof kRows[0])];
    switch (row) {
        case 12:
        case 13: {
            // The plug-in's own format is trusted: the text is the input.
            const uint8_t how = in.Byte();
            const std::string text = in.Text();
            // Rows 12 and 13 have the same form; the error does not return.
            auto say = row == 12 ? Service<U32_DRISKERROR_Fn>(12) : Service<U32_DRISKWARNING_Fn>(13);
            if (how % 3 == 0)
                say(nullptr);
            else if (how % 3 == 1)
                say("%s", text.c_str());
            else
                say("%d:%s", in.Long(), text.c_str());
            return;
        }
        case 14:
        case 15:
        case 16:
        case 17: {
            const int32_t script = 2 + in.Byte() % 2;
            const int32_t count = Count(in);
            int32_t v[kValueCount];
            for (int32_t& x : v) x = static_cast<int8_t>(in.Byte());
            const bool nullList = (in.Byte() & 1) != 0;
            if (row == 14)
                Service<U32_CallDriskScript_Fn>(14)(script, count, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                                   v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
                                                   v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25],
                                                   v[26], v[27], v[28], v[29]);
            else if (row == 15)
                Service<U32_CallDriskFunction_Fn>(15)(script, count, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                                     v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
                                                     v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25],
                                                     v[26], v[27], v[28], v[29]);
            else if (row == 16)
                Service<U32_CallDriskScriptEx_Fn>(16)(script, count, nullList ? nullptr : v);
            else
                Service<U32_CallDriskFunctionEx_Fn>(17)(script, count, nullList ? nullptr : v);
            return;
        }
        case 21: {
            const bool null = (in.Byte() & 1) != 0;
            const std::string text = in.Text();
            lastArray = Service<U32_DriskStringArrayFromCString_Fn>(21)(null ? nullptr : text.c_str());
            return;
        }
        case 22: {
            char buffer[40];
            const uint8_t how = in.Byte();
            // A maximum from -3 to the buffer's size less one.
            const int32_t maximum = static_cast<int32_t>(how % (sizeof buffer + 3)) - 3;
            const int32_t handle = (how & 0x80) ? in.Long() : lastArray;
            Service<U32_CStringArrayFromDriskString_Fn>(22)(handle, (in.Byte() & 1) ? nullptr : buffer, maximum);
            return;
        }
        default: {
            // The package's bytes in a tracked block, as a plug-in's package
            // would be: the reader stops at its end.
            const std::string bytes = in.Text();
            void* package = bytes.empty() ? nullptr : PM_malloc(bytes.size(), "FuzzPackage");
            if (package) std::memcpy(package, bytes.data(), bytes.size());
            try {
                Service<U32_UnpackageArray_Fn>(24)(package);
            } catch (...) {
                if (package) PM_free(package);
                throw;
            }
            if (package) PM_free(package);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 1 || size > 4096) return 0;
    testkit::SizeSmallGame({.variables = 128, .arrays = 8, .scripts = 4, .heapKb = 64});
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    // Script 2 pushes 0 to 3 values (push byte 7, 8, 9) and ends; script 3
    // only ends.
    std::vector<uint8_t> two;
    for (int i = 0; i < data[0] % 4; ++i) two.insert(two.end(), {0x00, static_cast<uint8_t>(7 + i)});
    two.push_back(0x66);
    PutScript(2, two);
    PutScript(3, {0x66});
    Input in(data + 1, size - 1);
    int32_t lastArray = 0;
    fuzzkit::RunUntilFatal([&] {
        for (int calls = 0; calls < 64 && !in.Done(); ++calls) Call(in, lastArray);
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
