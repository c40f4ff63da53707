// The services the interpreter hands the plug-in, one host function per row
// of UserCodeServices. Their failures are the reports of the code they call.
#include <cstdint>

#include "core/error_report.h"
#include "plugin/u32_abi.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/user_code.h"
#include "system/tracked_memory.h"

namespace {

constexpr const char* kMallocLabel = "User32Data-malloc";

int32_t GetDriskVar(int32_t reference) {
    return ReadVariable(reference);
}

void PutDriskVar(int32_t reference, int32_t value) {
    WriteVariable(reference, value);
}

int32_t FreeArrayCount() {
    return CountFreeArrays();
}

// The array services pass handles through variable 116.
int32_t AllocateArray(int32_t firstHigh, int32_t secondHigh) {
    SetGlobalVar(kVarPluginArray, 0);
    return DimArray(kVarPluginArray, kArrayLong, 0, firstHigh, 0, secondHigh);
}

void DeallocateArray(int32_t handle) {
    SetGlobalVar(kVarPluginArray, handle);
    UndimArray(kVarPluginArray);
}

int32_t GetFromArray(int32_t handle, int32_t first, int32_t second) {
    SetGlobalVar(kVarPluginArray, handle);
    return ReadArray(kVarPluginArray, first, second);
}

void PutInArray(int32_t handle, int32_t first, int32_t second, int32_t value) {
    SetGlobalVar(kVarPluginArray, handle);
    WriteArray(kVarPluginArray, first, second, value);
}

// A size of 0 gives a valid empty block; a negative one is refused as the
// allocation failure it would be.
void* Malloc(int32_t size) {
    void* p = size >= 0 ? PM_malloc(static_cast<size_t>(size), kMallocLabel) : nullptr;
    if (!p) DRISKERROR("U32:Out of memory (need %d more bytes)", size);
    return p;
}

// Frees only what Malloc gave: the memory block and the host's other
// blocks are not the plug-in's to free. Anything else gets the tracked
// allocator's report of an address it does not know.
void Free(void* address) {
    PM_freeLabelled(address, kMallocLabel);
}

template <typename F>
U32_ServiceFn Row(F function) {
    return reinterpret_cast<U32_ServiceFn>(function);
}

}  // namespace

const UserCodeService UserCodeServices[] = {
    {"U32_get_drisk_var", Row(GetDriskVar)},
    {"U32_put_drisk_var", Row(PutDriskVar)},
    {"U32_free_array_count", Row(FreeArrayCount)},
    {"U32_allocate_array", Row(AllocateArray)},
    {"U32_deallocate_array", Row(DeallocateArray)},
    {"U32_get_from_array", Row(GetFromArray)},
    {"U32_put_in_array", Row(PutInArray)},
    {"U32_malloc", Row(Malloc)},
    {"U32_free", Row(Free)},
    {nullptr, nullptr},
};
