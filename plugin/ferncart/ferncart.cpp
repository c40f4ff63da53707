// The exports of the ferncart plug-in, the library a game ships as
// "<game>.u32". It keeps nothing of its own: its state is the memory block
// the host allocates and passes to every call. Only the 13 entries below
// are visible; the host uses its defaults for every other entry.
#include <cstdint>

#include "plugin/ferncart/commands.h"
#include "plugin/u32_abi.h"
#include "plugin/user_memory_block.h"

#define FERNCART_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

UserMemoryBlock* Block(void* block) {
    return static_cast<UserMemoryBlock*>(block);
}

}  // namespace

// The one body of initialise once, before the boot script and start of
// frame: the library has nothing to do at any of them. The three exports are
// aliases of it.
extern "C" void FerncartNothingToDo(void*) {}

FERNCART_EXPORT void U32_UserCodeInitOnce(void*) __attribute__((alias("FerncartNothingToDo")));
FERNCART_EXPORT void U32_UserCodeBeforeBootScript(void*) __attribute__((alias("FerncartNothingToDo")));
FERNCART_EXPORT void U32_UserCodeStartOfFrame(void*) __attribute__((alias("FerncartNothingToDo")));

FERNCART_EXPORT int32_t U32_GetUserMemoryBlockSize() {
    return static_cast<int32_t>(sizeof(UserMemoryBlock));
}

// Ready only when the host handed over all four services the library keeps.
FERNCART_EXPORT int32_t U32_InitUserCodeSubSystem(void* block) {
    const UserMemoryBlock* b = Block(block);
    return b->readVariable && b->writeVariable && b->readArrayElement && b->writeArrayElement ? 1 : 0;
}

FERNCART_EXPORT int32_t U32_UserCodeVersionID(void*) {
    return 1;
}

// The argument count is not consulted: the host's list holds every position
// a command reads.
FERNCART_EXPORT int32_t U32_UserCodeDispatch(void* block, int32_t command, int32_t, int32_t* arguments) {
    return ferncart::Dispatch(Block(block), command, arguments);
}

// The service receivers: each stores the host's function in its own field,
// whatever order the host hands them over in.
FERNCART_EXPORT U32_ServiceFn U32_get_drisk_var(void* block, U32_ServiceFn fn) {
    Block(block)->readVariable = reinterpret_cast<U32_get_drisk_var_Fn>(fn);
    return fn;
}

FERNCART_EXPORT U32_ServiceFn U32_put_drisk_var(void* block, U32_ServiceFn fn) {
    Block(block)->writeVariable = reinterpret_cast<U32_put_drisk_var_Fn>(fn);
    return fn;
}

FERNCART_EXPORT U32_ServiceFn U32_get_from_array(void* block, U32_ServiceFn fn) {
    Block(block)->readArrayElement = reinterpret_cast<U32_get_from_array_Fn>(fn);
    return fn;
}

FERNCART_EXPORT U32_ServiceFn U32_put_in_array(void* block, U32_ServiceFn fn) {
    Block(block)->writeArrayElement = reinterpret_cast<U32_put_in_array_Fn>(fn);
    return fn;
}

// A debug window's text area and its number of lines.
FERNCART_EXPORT char* U32_UserCodeDebugWindowLine(void* block) {
    return Block(block)->debugLine;
}

FERNCART_EXPORT int32_t U32_UserCodeDebugWindowLineCount() {
    return 25;
}
