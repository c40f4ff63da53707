// The ferncart plug-in's dispatch over sequences of (command, eleven int32
// arguments), little-endian, against a zeroed block with fake services that
// record the writes. Every command and every argument must give a defined
// answer: no sanitizer report (the float-to-integer conversion check
// included), no variable written by a command the library does not know.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin/u32_abi.h"
#include "plugin/user_memory_block.h"

extern "C" {
int32_t U32_InitUserCodeSubSystem(void* block);
int32_t U32_UserCodeDispatch(void* block, int32_t command, int32_t count, int32_t* arguments);
U32_ServiceFn U32_get_drisk_var(void* block, U32_ServiceFn fn);
U32_ServiceFn U32_put_drisk_var(void* block, U32_ServiceFn fn);
U32_ServiceFn U32_get_from_array(void* block, U32_ServiceFn fn);
U32_ServiceFn U32_put_in_array(void* block, U32_ServiceFn fn);
}

namespace {

constexpr int kArguments = 11;

int g_writes = 0;
int g_wrongVariable = 0;

int32_t ReadVariable(int32_t) {
    std::abort();  // the commands never read
}
void WriteVariable(int32_t variable, int32_t) {
    ++g_writes;
    if (variable < 108 || variable > 113) ++g_wrongVariable;
}
int32_t ReadArray(int32_t, int32_t, int32_t) {
    std::abort();
}
void PutArray(int32_t, int32_t, int32_t, int32_t) {
    std::abort();
}

int32_t Long(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool Known(int32_t command) {
    switch (command) {
        case 1003: case 1004: case 1100: case 1101: case 1102: case 1103: case 1110: case 1120: case 1130:
        case 1140: return true;
        default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UserMemoryBlock block{};
    U32_get_drisk_var(&block, reinterpret_cast<U32_ServiceFn>(ReadVariable));
    U32_put_drisk_var(&block, reinterpret_cast<U32_ServiceFn>(WriteVariable));
    U32_get_from_array(&block, reinterpret_cast<U32_ServiceFn>(ReadArray));
    U32_put_in_array(&block, reinterpret_cast<U32_ServiceFn>(PutArray));
    if (U32_InitUserCodeSubSystem(&block) != 1) std::abort();
    constexpr size_t kRecord = 4 * (1 + kArguments);
    for (size_t at = 0; at + kRecord <= size; at += kRecord) {
        const int32_t command = Long(data + at);
        // Exactly the arguments of the record: a read past them is a
        // heap overflow the sanitizer reports.
        std::vector<int32_t> arguments(kArguments);
        for (int i = 0; i < kArguments; ++i) arguments[i] = Long(data + at + 4 * (1 + i));
        g_writes = 0;
        g_wrongVariable = 0;
        const int32_t result = U32_UserCodeDispatch(&block, command, kArguments, arguments.data());
        if (g_wrongVariable != 0) std::abort();
        if (!Known(command) && (result != 0 || g_writes != 0)) std::abort();
    }
    return 0;
}
