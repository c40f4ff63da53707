// The services the interpreter hands the plug-in, one host function per row
// of UserCodeServices. Their failures are the reports of the code they call.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/error_report.h"
#include "devices/display_mode.h"
#include "platform/window.h"
#include "plugin/u32_abi.h"
#include "script/array_package.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/plugin_loading.h"
#include "shell/window_events.h"
#include "system/settings.h"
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

uintptr_t GetMainWindowHandle() {
    return static_cast<uintptr_t>(platform::MainWindowX11Id());
}

// The debug print writes nothing in this build.
void Xprintf(const char*, ...) {}

// The plug-in's message, formatted into a text of its own size: a longer one
// is cut. It is reported as text, never as a format: a "%" that a file name or
// a player's text brought into the message must not be expanded again.
constexpr int kMessageSize = 2048;

void FormatMessage(char (&text)[kMessageSize], const char* format, va_list args) {
    text[0] = '\0';
    if (format) std::vsnprintf(text, sizeof text, format, args);
}

void DriskError(const char* format, ...) {
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    DRISKERROR("%s", text);
}

void DriskWarning(const char* format, ...) {
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    DRISKWARNING("%s", text);
}

// A script started by the plug-in: recursive, the default cycle, at most the
// script's 24 arguments (a negative count gives none, a missing list zeros),
// run at once up to its first yield.
int ArgumentCount(int32_t count) {
    return std::clamp<int32_t>(count, 0, kNumScriptArgs);
}

void CallScript(int32_t script, int count, const int32_t* values) {
    StartScriptArgArray(script, 0, 1, 0, count, values);
}

// The value the script left on the value stack, or 0 when it left none: the
// depth is taken before, so that nothing below the script's values is taken.
int32_t CallFunction(int32_t script, int count, const int32_t* values) {
    const int depth = GetStackDepth();
    CallScript(script, count, values);
    return GetStackDepth() > depth ? PopValue() : 0;
}

void TakeArguments(int32_t (&values)[kNumScriptArgs], int count, va_list args) {
    for (int i = 0; i < count; ++i) values[i] = va_arg(args, int32_t);
}

void CallDriskScript(int32_t script, int32_t count, ...) {
    int32_t values[kNumScriptArgs] = {};
    const int n = ArgumentCount(count);
    va_list args;
    va_start(args, count);
    TakeArguments(values, n, args);
    va_end(args);
    CallScript(script, n, values);
}

int32_t CallDriskFunction(int32_t script, int32_t count, ...) {
    int32_t values[kNumScriptArgs] = {};
    const int n = ArgumentCount(count);
    va_list args;
    va_start(args, count);
    TakeArguments(values, n, args);
    va_end(args);
    return CallFunction(script, n, values);
}

void CopyArguments(int32_t (&values)[kNumScriptArgs], int count, const int32_t* from) {
    if (from) std::copy_n(from, count, values);
}

void CallDriskScriptEx(int32_t script, int32_t count, const int32_t* from) {
    int32_t values[kNumScriptArgs] = {};
    const int n = ArgumentCount(count);
    CopyArguments(values, n, from);
    CallScript(script, n, values);
}

int32_t CallDriskFunctionEx(int32_t script, int32_t count, const int32_t* from) {
    int32_t values[kNumScriptArgs] = {};
    const int n = ArgumentCount(count);
    CopyArguments(values, n, from);
    return CallFunction(script, n, values);
}

void PrepareForPluginDialog(int32_t* savedMode) {
    int saved = kNoSavedWindowMode;
    PrepareForDialogBox(&saved);
    if (savedMode) *savedMode = saved;
}

void RecoverFromPluginDialog(int32_t* savedMode) {
    RecoverFromDialogBox(savedMode ? *savedMode : kNoSavedWindowMode);
}

void YieldBackToTheSystem() {
    PumpMessages();
}

int32_t StringArrayFromCString(const char* text) {
    SetGlobalVar(kVarPluginArray, 0);
    StringToArray(kVarPluginArray, text ? text : "");
    return GetGlobalVar(kVarPluginArray);
}

// Writes at most maximum characters and the terminator.
void CStringFromStringArray(int32_t handle, char* buffer, int32_t maximum) {
    if (!buffer || maximum < 0) return;
    ArrayToCString(handle, buffer, maximum);
}

void* PackageArray(int32_t handle) {
    return U32_PackageArray(handle);
}

int32_t UnpackageArray(const void* package) {
    return U32_UnpackageArray(static_cast<const uint8_t*>(package));
}

void DestroyPackage(void* package) {
    U32_PACKAGE_Destroy(static_cast<uint8_t*>(package));
}

int32_t PackageSize(const void* package) {
    return U32_PACKAGE_GetSize(static_cast<const uint8_t*>(package));
}

// Settings files: a null file is the settings file and a null section the
// game's own section. A null key reads the default and writes nothing (the
// settings calls refuse it and tell the failure flag).
const char* ReadIniString(const char* file, const char* section, const char* key, const char* defaultText) {
    return ReadProfileString(file, section, key, defaultText);
}

int32_t WriteIniString(const char* file, const char* section, const char* key, const char* value) {
    return WriteProfileString(file, section, key, value) ? 1 : 0;
}

int32_t ReadIniInt(const char* file, const char* section, const char* key, int32_t defaultValue) {
    return ReadProfileInt(file, section, key, defaultValue);
}

int32_t WriteIniInt(const char* file, const char* section, const char* key, int32_t value) {
    return WriteProfileInt(file, section, key, value) ? 1 : 0;
}

template <typename F>
U32_ServiceFn Row(F function) {
    return reinterpret_cast<U32_ServiceFn>(function);
}

}  // namespace

const PluginService UserCodeServices[] = {
    {"U32_get_drisk_var", Row(GetDriskVar)},
    {"U32_put_drisk_var", Row(PutDriskVar)},
    {"U32_free_array_count", Row(FreeArrayCount)},
    {"U32_allocate_array", Row(AllocateArray)},
    {"U32_deallocate_array", Row(DeallocateArray)},
    {"U32_get_from_array", Row(GetFromArray)},
    {"U32_put_in_array", Row(PutInArray)},
    {"U32_malloc", Row(Malloc)},
    {"U32_free", Row(Free)},
    {"U32_GetMainWindowHandle", Row(GetMainWindowHandle)},
    {"U32_xprintf", Row(Xprintf)},
    {"U32_DRISKERROR", Row(DriskError)},
    {"U32_DRISKWARNING", Row(DriskWarning)},
    {"U32_CallDriskScript", Row(CallDriskScript)},
    {"U32_CallDriskFunction", Row(CallDriskFunction)},
    {"U32_CallDriskScriptEx", Row(CallDriskScriptEx)},
    {"U32_CallDriskFunctionEx", Row(CallDriskFunctionEx)},
    {"U32_PrepareForDialogBox", Row(PrepareForPluginDialog)},
    {"U32_RecoverFromDialogBox", Row(RecoverFromPluginDialog)},
    {"U32_YieldBackToTheSystem", Row(YieldBackToTheSystem)},
    {"U32_DriskStringArrayFromCString", Row(StringArrayFromCString)},
    {"U32_CStringArrayFromDriskString", Row(CStringFromStringArray)},
    {"U32_PackageArray", Row(PackageArray)},
    {"U32_UnpackageArray", Row(UnpackageArray)},
    {"U32_PACKAGE_Destroy", Row(DestroyPackage)},
    {"U32_PACKAGE_GetSize", Row(PackageSize)},
    {"U32_ReadINIString", Row(ReadIniString)},
    {"U32_WriteINIString", Row(WriteIniString)},
    {"U32_ReadINIInt", Row(ReadIniInt)},
    {"U32_WriteINIInt", Row(WriteIniInt)},
    {nullptr, nullptr},
};
