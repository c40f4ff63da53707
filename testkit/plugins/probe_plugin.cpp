// A user-code plug-in for the tests: it records what the host gives it and
// calls the host's services on command. It is built in variants chosen by
// compile definitions:
//   PROBE_REFUSE     init answers 0;
//   PROBE_NOINIT     no init export;
//   PROBE_SIZELESS   the size export answers 0;
//   PROBE_NEGATIVE   the size export answers -16;
//   PROBE_BARE       no export at all;
// none of them: all 13 entries.
#include <cstdint>
#include <cstring>

#include "plugin/u32_abi.h"
#include "testkit/plugins/probe_block.h"

#if !defined(PROBE_BARE)

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ProbeBlock g_static;
int32_t g_initRow = 0, g_initA = 0, g_initB = 0;

// The script the probe serves: "SCRP", its big-endian size, then
// push byte 33, write variable 100, end script.
constexpr uint8_t kScript[] = {'S', 'C', 'R', 'P', 0, 0, 0, 14, 0x00, PROBE_SCRIPT_VALUE, 0x43, 100, 0x00, 0x66};

ProbeBlock* B(void* block) {
    if (!block) {
        ++g_static.nullBlockCalls;
        return &g_static;
    }
    return static_cast<ProbeBlock*>(block);
}

ProbeBlock* Count(void* block, int entry) {
    ProbeBlock* b = B(block);
    ++b->calls[entry];
    return b;
}

template <typename Fn>
Fn Service(ProbeBlock* b, int row) {
    return reinterpret_cast<Fn>(b->services[row]);
}

void Receive(void* block, int row, U32_ServiceFn fn) {
    ProbeBlock* b = B(block);
    if (b->servicesReceived < PROBE_SERVICE_ROWS) b->serviceRows[b->servicesReceived++] = row;
    b->services[row] = fn;
}

int32_t CallService(ProbeBlock* b, int row, int32_t count, const int32_t* a) {
    int32_t v[4] = {};
    for (int i = 0; i < 4 && i < count; ++i) v[i] = a[i];
    if (row < 1 || row > PROBE_SERVICE_ROWS || !b->services[row]) return -1;
    switch (row) {
        case 1: return Service<U32_get_drisk_var_Fn>(b, 1)(v[0]);
        case 2: Service<U32_put_drisk_var_Fn>(b, 2)(v[0], v[1]); return 0;
        case 3: return Service<U32_free_array_count_Fn>(b, 3)();
        case 4: return Service<U32_allocate_array_Fn>(b, 4)(v[0], v[1]);
        case 5: Service<U32_deallocate_array_Fn>(b, 5)(v[0]); return 0;
        case 6: return Service<U32_get_from_array_Fn>(b, 6)(v[0], v[1], v[2]);
        case 7: Service<U32_put_in_array_Fn>(b, 7)(v[0], v[1], v[2], v[3]); return 0;
        case 8:
            b->lastMalloc = Service<U32_malloc_Fn>(b, 8)(v[0]);
            return b->lastMalloc != nullptr;
        case 9: {
            int32_t local = 0;
            void* target = v[0] == kFreeLastMalloc    ? b->lastMalloc
                           : v[0] == kFreeMemoryBlock ? static_cast<void*>(b)
                           : v[0] == kFreeStackAddress ? static_cast<void*>(&local)
                                                       : static_cast<void*>(b->script);
            Service<U32_free_Fn>(b, 9)(target);
            return 0;
        }
        default: return -1;
    }
}

}  // namespace

PROBE_EXPORT int32_t U32_GetUserMemoryBlockSize() {
    ++g_static.calls[kProbeGetSize];
#if defined(PROBE_SIZELESS)
    return 0;
#elif defined(PROBE_NEGATIVE)
    return -16;
#else
    return static_cast<int32_t>(sizeof(ProbeBlock));
#endif
}

#if !defined(PROBE_NOINIT)
PROBE_EXPORT int32_t U32_InitUserCodeSubSystem(void* block) {
    ProbeBlock* b = Count(block, kProbeInit);
    std::memcpy(b->script, kScript, sizeof kScript);
    if (g_initRow != 0) {
        const int32_t args[2] = {g_initA, g_initB};
        CallService(b, g_initRow, 2, args);
    }
#if defined(PROBE_REFUSE)
    return 0;
#else
    return 1;
#endif
}
#endif

// Counted in the static record: the block is gone once the test looks.
PROBE_EXPORT int32_t U32_DeinitUserCodeSubSystem(void*) {
    ++g_static.calls[kProbeDeinit];
    return 1;
}

PROBE_EXPORT int32_t U32_UserCodeVersionID(void* block) {
    Count(block, kProbeVersion);
    return PROBE_VERSION;
}

PROBE_EXPORT void U32_UserCodeInitOnce(void* block) {
    Count(block, kProbeInitOnce);
}

PROBE_EXPORT void U32_UserCodeBeforeBootScript(void* block) {
    Count(block, kProbeBeforeBoot);
}

PROBE_EXPORT void U32_UserCodeStartOfFrame(void* block) {
    Count(block, kProbeStartOfFrame);
}

PROBE_EXPORT void U32_UserCodeEndOfFrame(void* block) {
    Count(block, kProbeEndOfFrame);
}

PROBE_EXPORT int32_t U32_IsUserCodeWindow(void* block, uintptr_t window) {
    ProbeBlock* b = Count(block, kProbeIsWindow);
    b->lastWindow = static_cast<int32_t>(window);
    return window == PROBE_WINDOW;
}

PROBE_EXPORT int32_t U32_PauseUserCodeSubSystem(void* block, int32_t flag) {
    ProbeBlock* b = Count(block, kProbePause);
    ++(flag ? b->pauses : b->resumes);
    return 0;
}

PROBE_EXPORT int32_t U32_UserCodeDispatch(void* block, int32_t command, int32_t count, int32_t* arguments) {
    ProbeBlock* b = Count(block, kProbeDispatch);
    if (command == kProbeSum) {
        int32_t result = count;
        for (int32_t i = 0; i < count; ++i) result += arguments[i];
        const int32_t put[2] = {108, result};
        CallService(b, 2, 2, put);
        return result;
    }
    if (command == kProbeCounters) {
        const int32_t values[] = {b->calls[kProbeStartOfFrame], b->calls[kProbeEndOfFrame],
                                  b->calls[kProbeInitOnce],     b->calls[kProbeBeforeBoot],
                                  b->calls[kProbeVersion],      b->calls[kProbeDispatch]};
        for (int i = 0; i < 6; ++i) {
            const int32_t put[2] = {108 + i, values[i]};
            CallService(b, 2, 2, put);
        }
        return 0;
    }
    if (command > kProbeService) return CallService(b, command - kProbeService, count, arguments);
    return 0;
}

PROBE_EXPORT void* U32_UserCodeGetGlobAddr(void* block, int32_t type, int32_t number) {
    ProbeBlock* b = Count(block, kProbeGetGlobAddr);
    // The script type of the store.
    return type == 2 && number == PROBE_SCRIPT && b->script[0] ? b->script : nullptr;
}

PROBE_EXPORT void U32_UserCodeBurnTime(void* block, int32_t msecsLeft) {
    ProbeBlock* b = Count(block, kProbeBurnTime);
    b->lastBurnTime = msecsLeft;
    if (msecsLeft <= 0) ++b->nonPositiveBurnTimes;
}

// The service receivers, one per row.
#define PROBE_RECEIVER(row, name)                                      \
    PROBE_EXPORT U32_ServiceFn name(void* block, U32_ServiceFn fn) {   \
        Receive(block, row, fn);                                       \
        return fn;                                                     \
    }
PROBE_RECEIVER(1, U32_get_drisk_var)
PROBE_RECEIVER(2, U32_put_drisk_var)
PROBE_RECEIVER(3, U32_free_array_count)
PROBE_RECEIVER(4, U32_allocate_array)
PROBE_RECEIVER(5, U32_deallocate_array)
PROBE_RECEIVER(6, U32_get_from_array)
PROBE_RECEIVER(7, U32_put_in_array)
PROBE_RECEIVER(8, U32_malloc)
PROBE_RECEIVER(9, U32_free)
PROBE_RECEIVER(10, U32_GetMainWindowHandle)
PROBE_RECEIVER(11, U32_xprintf)
PROBE_RECEIVER(12, U32_DRISKERROR)
PROBE_RECEIVER(13, U32_DRISKWARNING)
PROBE_RECEIVER(14, U32_CallDriskScript)
PROBE_RECEIVER(15, U32_CallDriskFunction)
PROBE_RECEIVER(16, U32_CallDriskScriptEx)
PROBE_RECEIVER(17, U32_CallDriskFunctionEx)
PROBE_RECEIVER(18, U32_PrepareForDialogBox)
PROBE_RECEIVER(19, U32_RecoverFromDialogBox)
PROBE_RECEIVER(20, U32_YieldBackToTheSystem)
PROBE_RECEIVER(21, U32_DriskStringArrayFromCString)
PROBE_RECEIVER(22, U32_CStringArrayFromDriskString)
PROBE_RECEIVER(23, U32_PackageArray)
PROBE_RECEIVER(24, U32_UnpackageArray)
PROBE_RECEIVER(25, U32_PACKAGE_Destroy)
PROBE_RECEIVER(26, U32_PACKAGE_GetSize)
PROBE_RECEIVER(27, U32_ReadINIString)
PROBE_RECEIVER(28, U32_WriteINIString)
PROBE_RECEIVER(29, U32_ReadINIInt)
PROBE_RECEIVER(30, U32_WriteINIInt)

PROBE_EXPORT ProbeBlock* ProbeStaticBlock() {
    return &g_static;
}

PROBE_EXPORT void ProbeReset() {
    g_static = ProbeBlock{};
    g_initRow = g_initA = g_initB = 0;
}

PROBE_EXPORT void ProbeSetInitCall(int32_t row, int32_t a, int32_t b) {
    g_initRow = row;
    g_initA = a;
    g_initB = b;
}

PROBE_EXPORT const uint8_t* ProbeScriptGlob() {
    return kScript;
}

#endif
