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
#include <cstdio>
#include <cstring>

#include "plugin/u32_abi.h"
#include "testkit/plugins/probe_block.h"

#if !defined(PROBE_BARE)

// C linkage and default visibility let the host find the entries by their plain names.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Records calls made with a null block, plus the size and deinit calls, which have no block to
// record in. Only ProbeReset clears it.
ProbeBlock g_static;
// The service row init calls with two arguments; row 0 calls none.
int32_t g_initRow = 0, g_initA = 0, g_initB = 0;

// The script the probe serves: "SCRP", its big-endian size, then
// push byte 33, write variable 100, end script.
constexpr uint8_t kScript[] = {'S', 'C', 'R', 'P', 0, 0, 0, 14, 0x00, PROBE_SCRIPT_VALUE, 0x43, 100, 0x00, 0x66};

// Where the entry records: the host's block, or the static record when the block is null, counting
// that call.
ProbeBlock* B(void* block) {
    if (!block) {
        ++g_static.nullBlockCalls;
        return &g_static;
    }
    return static_cast<ProbeBlock*>(block);
}

// Counts one call of entry in whichever record B picks, and returns that record.
ProbeBlock* Count(void* block, int entry) {
    ProbeBlock* b = B(block);
    ++b->calls[entry];
    return b;
}

// Reinterprets the stored pointer as the row's own function type. The caller must name the type
// that belongs to the row.
template <typename Fn>
Fn Service(ProbeBlock* b, int row) {
    return reinterpret_cast<Fn>(b->services[row]);
}

// serviceRows keeps the order of the first 30 receipts. services[] is indexed by row and has 31
// slots, so row 30 fits. A row received twice keeps the later pointer.
void Receive(void* block, int row, U32_ServiceFn fn) {
    ProbeBlock* b = B(block);
    if (b->servicesReceived < PROBE_SERVICE_ROWS) b->serviceRows[b->servicesReceived++] = row;
    b->services[row] = fn;
}

void Message(ProbeBlock* b, int row, int32_t which, int32_t value) {
    // Static storage starts zeroed and the memset fills only the first 5000 bytes, so the last
    // byte stays 0 and the text is 5000 'x's.
    static char longText[PROBE_LONG_MESSAGE + 1];
    std::memset(longText, 'x', PROBE_LONG_MESSAGE);
    // Row 12 uses the error service; any other row uses the warning service.
    auto say = row == 12 ? Service<U32_DRISKERROR_Fn>(b, 12) : Service<U32_DRISKWARNING_Fn>(b, 13);
    switch (which) {
        case kMessagePercents: say("%s", "a%n%s%d"); break;
        case kMessageNull: say(nullptr); break;
        case kMessageLong: say("%s", longText); break;
        case kMessageDone: say("100%s done", "%"); break;
        // Any which past the four named messages takes the "value %d" form.
        default: say("value %d", value); break;
    }
}

int32_t CallWithVarArgs(ProbeBlock* b, int row, int32_t script, int32_t count) {
#define PROBE_V(n) PROBE_FIRST_VALUE + n
// Expands to the 30 values 101 to 130, whatever count says.
#define PROBE_VALUES                                                                                       \
    PROBE_V(0), PROBE_V(1), PROBE_V(2), PROBE_V(3), PROBE_V(4), PROBE_V(5), PROBE_V(6), PROBE_V(7),        \
        PROBE_V(8), PROBE_V(9), PROBE_V(10), PROBE_V(11), PROBE_V(12), PROBE_V(13), PROBE_V(14), PROBE_V(15), \
        PROBE_V(16), PROBE_V(17), PROBE_V(18), PROBE_V(19), PROBE_V(20), PROBE_V(21), PROBE_V(22),          \
        PROBE_V(23), PROBE_V(24), PROBE_V(25), PROBE_V(26), PROBE_V(27), PROBE_V(28), PROBE_V(29)
    if (row == 14) {
        // The script call has no result, so row 14 answers 0.
        Service<U32_CallDriskScript_Fn>(b, 14)(script, count, PROBE_VALUES);
        return 0;
    }
    return Service<U32_CallDriskFunction_Fn>(b, 15)(script, count, PROBE_VALUES);
#undef PROBE_VALUES
#undef PROBE_V
}

int32_t Settings(ProbeBlock* b, int row, int32_t nullOne, int32_t value) {
    // nullOne 4 nulls both file and section. Any value outside 1 to 4 nulls nothing.
    const char* file = nullOne == 1 || nullOne == 4 ? nullptr : PROBE_INI_FILE;
    const char* section = nullOne == 2 || nullOne == 4 ? nullptr : PROBE_INI_SECTION;
    const char* key = nullOne == 3 ? nullptr : PROBE_INI_KEY;
    switch (row) {
        case 27: {
            const char* text = Service<U32_ReadINIString_Fn>(b, 27)(file, section, key, "default");
            if (!text) return -1;
            // Copies at most 63 characters and always terminates, so the answer is at most 63.
            std::strncpy(b->text, text, sizeof b->text - 1);
            b->text[sizeof b->text - 1] = '\0';
            return static_cast<int32_t>(std::strlen(b->text));
        }
        case 28: {
            char text[32];
            std::snprintf(text, sizeof text, "value-%d", value);
            return Service<U32_WriteINIString_Fn>(b, 28)(file, section, key, text);
        }
        case 29: return Service<U32_ReadINIInt_Fn>(b, 29)(file, section, key, value);
        default: return Service<U32_WriteINIInt_Fn>(b, 30)(file, section, key, value);
    }
}

// Takes up to the first four arguments. Missing ones are 0 and extra ones are dropped. The answer
// is -1 for a row outside 1 to 30 or one whose service never arrived. Example: dispatch 102 with
// arguments 108 and 5 puts 5 into variable 108 and answers 0.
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
            // Answers 1 when the host returned a block, else 0.
            return b->lastMalloc != nullptr;
        case 9: {
            int32_t local = 0;
            // Argument 0 frees the last malloc'd block, 1 the memory block itself, 2 a local of
            // this frame, and anything else the script bytes inside the block.
            void* target = v[0] == kFreeLastMalloc    ? b->lastMalloc
                           : v[0] == kFreeMemoryBlock ? static_cast<void*>(b)
                           : v[0] == kFreeStackAddress ? static_cast<void*>(&local)
                                                       : static_cast<void*>(b->script);
            Service<U32_free_Fn>(b, 9)(target);
            return 0;
        }
        // The handle is cut to 32 bits for the answer.
        case 10: return static_cast<int32_t>(Service<U32_GetMainWindowHandle_Fn>(b, 10)());
        case 11: Service<U32_xprintf_Fn>(b, 11)("probe %d", v[0]); return 0;
        case 12:
        case 13: Message(b, row, v[0], v[1]); return 0;
        case 14:
        case 15: return CallWithVarArgs(b, row, v[0], v[1]);
        case 16:
        case 17: {
            int32_t values[PROBE_VARARGS];
            for (int i = 0; i < PROBE_VARARGS; ++i) values[i] = PROBE_FIRST_VALUE + i;
            const int32_t* list = v[2] == 1 ? nullptr : values;
            if (row == 16) {
                Service<U32_CallDriskScriptEx_Fn>(b, 16)(v[0], v[1], list);
                return 0;
            }
            return Service<U32_CallDriskFunctionEx_Fn>(b, 17)(v[0], v[1], list);
        }
        // Answers the mode the host stored through the pointer. The same field is handed back by
        // row 19.
        case 18: Service<U32_PrepareForDialogBox_Fn>(b, 18)(&b->savedMode); return b->savedMode;
        case 19: Service<U32_RecoverFromDialogBox_Fn>(b, 19)(&b->savedMode); return 0;
        case 20: Service<U32_YieldBackToTheSystem_Fn>(b, 20)(); return 0;
        case 21: return Service<U32_DriskStringArrayFromCString_Fn>(b, 21)(v[0] == 1 ? nullptr : "hello");
        case 22:
            // The array comes first, then the buffer (null when the third argument is 1), then the
            // maximum from the second argument.
            Service<U32_CStringArrayFromDriskString_Fn>(b, 22)(v[0], v[2] == 1 ? nullptr : b->text, v[1]);
            return 0;
        case 23:
            // The package is kept in the block for rows 24 to 26.
            b->package = Service<U32_PackageArray_Fn>(b, 23)(v[0]);
            return b->package != nullptr;
        case 24: {
            const void* package = b->package;
            // Any first argument not named below unpacks the kept package.
            if (v[0] == kPackageNull) package = nullptr;
            if (v[0] == kPackageTruncated) {
                // In a block of U32_malloc (left in lastMalloc), which the
                // host knows the end of.
                b->lastMalloc = Service<U32_malloc_Fn>(b, 8)(16);
                // Copies the first 16 bytes of the package made by row 23 into the new block.
                std::memcpy(b->lastMalloc, b->package, 16);
                package = b->lastMalloc;
            }
            if (v[0] == kPackageForeign) package = b->script;
            return Service<U32_UnpackageArray_Fn>(b, 24)(package);
        }
        // The kept package is forgotten once destroyed, so a later row 26 passes null.
        case 25: Service<U32_PACKAGE_Destroy_Fn>(b, 25)(b->package); b->package = nullptr; return 0;
        case 26: return Service<U32_PACKAGE_GetSize_Fn>(b, 26)(b->package);
        case 27:
        case 28:
        case 29:
        case 30: return Settings(b, row, v[0], v[1]);
        default: return -1;
    }
}

}  // namespace

// Counted in the static record, since this entry has no block. The answer is the block size the
// host allocates, or 0 or -16 in those builds.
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
    // The script is copied in before any service call, so a service that asks for the glob already
    // finds it.
    ProbeBlock* b = Count(block, kProbeInit);
    std::memcpy(b->script, kScript, sizeof kScript);
    if (g_initRow != 0) {
        const int32_t args[2] = {g_initA, g_initB};
        // The row's service must already have been received, or CallService answers -1 and calls
        // nothing.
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
    // Answers 1 in every build.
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
    // The record keeps the low 32 bits; the comparison uses the full value.
    b->lastWindow = static_cast<int32_t>(window);
    return window == PROBE_WINDOW;
}

PROBE_EXPORT int32_t U32_PauseUserCodeSubSystem(void* block, int32_t flag) {
    ProbeBlock* b = Count(block, kProbePause);
    // A nonzero flag counts a pause and zero a resume. The answer is always 0.
    ++(flag ? b->pauses : b->resumes);
    return 0;
}

PROBE_EXPORT int32_t U32_UserCodeDispatch(void* block, int32_t command, int32_t count, int32_t* arguments) {
    ProbeBlock* b = Count(block, kProbeDispatch);
    // Only the first 16 commands are recorded; later ones are still counted in calls.
    if (b->dispatchesRecorded < PROBE_RECORDED_DISPATCHES) {
        b->dispatches[b->dispatchesRecorded][0] = command;
        b->dispatches[b->dispatchesRecorded][1] = count;
        ++b->dispatchesRecorded;
    }
    if (command == kProbeSum) {
        int32_t result = count;
        // Count 2 with arguments 3 and 4 gives 2 + 3 + 4 = 9, written to variable 108.
        for (int32_t i = 0; i < count; ++i) result += arguments[i];
        const int32_t put[2] = {108, result};
        CallService(b, 2, 2, put);
        return result;
    }
    if (command == kProbeCounters) {
        const int32_t values[] = {b->calls[kProbeStartOfFrame], b->calls[kProbeEndOfFrame],
                                  b->calls[kProbeInitOnce],     b->calls[kProbeBeforeBoot],
                                  b->calls[kProbeVersion],      b->calls[kProbeDispatch]};
        // In order to variables 108 to 113: start of frame, end of frame, init once, before boot,
        // version, dispatch. The dispatch count includes this call.
        for (int i = 0; i < 6; ++i) {
            const int32_t put[2] = {108 + i, values[i]};
            CallService(b, 2, 2, put);
        }
        return 0;
    }
    if (command == kProbeCallScriptTwo) {
        const int32_t call[2] = {2, 0};
        // Script 2 with count 0. The 30 extra values are still passed. Without row 15 the -1
        // answer is what variable 108 gets.
        const int32_t result = CallService(b, 15, 2, call);
        const int32_t put[2] = {108, result};
        CallService(b, 2, 2, put);
        return result;
    }
    if (command == kProbeWarnDone) {
        Message(b, 13, kMessageDone, 0);
        return 0;
    }
    if (command == kProbeWriteIni) {
        const int32_t write[2] = {0, 72};
        // Nulls nothing and writes "value-72".
        return CallService(b, 28, 2, write);
    }
    // 101 calls row 1. Command 100 itself, like any unlisted command, answers 0.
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
    // The last value is overwritten each call, while non-positive values are also counted.
    if (msecsLeft <= 0) ++b->nonPositiveBurnTimes;
}

// The service receivers, one per row.
#define PROBE_RECEIVER(row, name)                                      \
    PROBE_EXPORT U32_ServiceFn name(void* block, U32_ServiceFn fn) {   \
        Receive(block, row, fn);                                       \
        return fn;                                                     \
    }
// Each receiver records its own row and hands the host's pointer back unchanged.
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
    // Clears only the static record and the init call; host blocks are untouched.
    g_static = ProbeBlock{};
    g_initRow = g_initA = g_initB = 0;
}

PROBE_EXPORT void ProbeSetInitCall(int32_t row, int32_t a, int32_t b) {
    g_initRow = row;
    g_initA = a;
    g_initB = b;
}

PROBE_EXPORT const uint8_t* ProbeScriptGlob() {
    // The same bytes init copies into each block, for tests to compare with the glob the host
    // gets.
    return kScript;
}

#endif
