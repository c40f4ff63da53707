/* The interface between the interpreter and a game's user-code plug-in ("<game>.u32").
 *
 * The plug-in is a shared library. The interpreter loads it at start and looks up the entry
 * points below by name; every one is optional. In return it hands the plug-in the host services:
 * for each service the plug-in exports a receiver of the service's own name, which the
 * interpreter calls once, before the plug-in's init, with the plug-in's memory block and the
 * service's function. A receiver has the form
 *
 *     U32_ServiceFn U32_name(void* block, U32_ServiceFn fn);
 *
 * and casts fn to the service's own typedef below before it calls it. What the receiver returns is
 * not looked at.
 *
 * Contracts:
 * - Script values (variables, array elements, script arguments, results) are int32_t. The memory
 *   block, addresses, packages and the window handle are pointer-sized.
 * - The memory block is a zeroed block of the size U32_GetUserMemoryBlockSize gave, or null when
 *   it gave 0; it is passed to every entry point and lives exactly as long as the plug-in is
 *   loaded. It and the memory of U32_malloc are 8-byte aligned (a tracked block starts 8 bytes
 *   into a block of the C library's malloc).
 * - U32_malloc memory is freed with U32_free only; U32_free frees nothing else (not the memory
 *   block, not a package).
 * - The texts that services 27 to 30 return live until the next settings lookup of the game.
 * - U32_CStringArrayFromDriskString writes at most maximum + 1 bytes: the text cut to maximum
 *   characters, then the terminating zero.
 * - A package from U32_PackageArray belongs to the plug-in until it passes it to
 *   U32_PACKAGE_Destroy.
 * - The services may be called only from inside a call of an entry point, on the interpreter's
 *   one thread. A fatal error raised in a service ends the game; it may unwind through the
 *   plug-in's frames (so no entry point or service is declared noexcept, and a plug-in built as
 *   C++ must not be either).
 *
 * This header includes only <stdint.h> and is valid C and C++.
 */
#ifndef BRELT_PLUGIN_U32_ABI_H
#define BRELT_PLUGIN_U32_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Entry points of the plug-in, looked up in this order. ---- */

/* Bytes of the memory block the plug-in wants; 0 for none. Called once, at load. */
typedef int32_t (*U32_GetUserMemoryBlockSizeFn)(void);
/* Non-zero: ready; 0: refuses, and the game does not start. Called once, after the services. */
typedef int32_t (*U32_InitUserCodeSubSystemFn)(void* block);
/* Called once, at unload; the result is ignored. */
typedef int32_t (*U32_DeinitUserCodeSubSystemFn)(void* block);
/* The plug-in's version, for system variable 107 at every game reset and after every load. */
typedef int32_t (*U32_UserCodeVersionIDFn)(void* block);
/* Once, at the end of the engine start. */
typedef void (*U32_UserCodeInitOnceFn)(void* block);
/* At every game reset, before the boot script starts. */
typedef void (*U32_UserCodeBeforeBootScriptFn)(void* block);
/* Every frame, after the video update and before the frame's timing and scripts. */
typedef void (*U32_UserCodeStartOfFrameFn)(void* block);
/* Every frame that runs to its end, as its last step. */
typedef void (*U32_UserCodeEndOfFrameFn)(void* block);
/* Non-zero when the window (its X11 id) belongs to the plug-in: the game keeps running while it
 * has the keyboard focus. */
typedef int32_t (*U32_IsUserCodeWindowFn)(void* block, uintptr_t window);
/* flag 1: the game pauses; 0: it resumes. The result is ignored. */
typedef int32_t (*U32_PauseUserCodeSubSystemFn)(void* block, int32_t flag);
/* A script's command (kludge sub-command 2001): the command, the count of arguments after it and
 * the arguments. The answer is the function form's result. */
typedef int32_t (*U32_UserCodeDispatchFn)(void* block, int32_t command, int32_t count, int32_t* arguments);
/* The plug-in's own address for glob (type, number), or null for the interpreter's own. */
typedef void* (*U32_UserCodeGetGlobAddrFn)(void* block, int32_t type, int32_t number);
/* Milliseconds left before the next frame is due (always positive), to spend as it likes. */
typedef void (*U32_UserCodeBurnTimeFn)(void* block, int32_t msecsLeft);

/* ---- Host services, handed over in this order (rows 1 to 30). ---- */

typedef void (*U32_ServiceFn)(void);
/* The receiver a plug-in exports under a service's name. */
typedef U32_ServiceFn (*U32_ServiceReceiverFn)(void* block, U32_ServiceFn fn);

/* 1: the value of a script variable reference. */
typedef int32_t (*U32_get_drisk_var_Fn)(int32_t reference);
/* 2: writes a script variable. */
typedef void (*U32_put_drisk_var_Fn)(int32_t reference, int32_t value);
/* 3: how many array numbers are free. */
typedef int32_t (*U32_free_array_count_Fn)(void);
/* 4: a new 32-bit array [0..firstHigh][0..secondHigh] with no owner; its handle (variable 116 keeps
 * it too). */
typedef int32_t (*U32_allocate_array_Fn)(int32_t firstHigh, int32_t secondHigh);
/* 5: frees an array. */
typedef void (*U32_deallocate_array_Fn)(int32_t handle);
/* 6, 7: an element of an array. */
typedef int32_t (*U32_get_from_array_Fn)(int32_t handle, int32_t first, int32_t second);
typedef void (*U32_put_in_array_Fn)(int32_t handle, int32_t first, int32_t second, int32_t value);
/* 8: tracked memory; a size of 0 gives a valid empty block; running out is fatal. */
typedef void* (*U32_malloc_Fn)(int32_t size);
/* 9: frees a block of U32_malloc. */
typedef void (*U32_free_Fn)(void* address);
/* 10: the main window's X11 id (0 when there is none). */
typedef uintptr_t (*U32_GetMainWindowHandle_Fn)(void);
/* 11: the debug print. */
typedef void (*U32_xprintf_Fn)(const char* format, ...);
/* 12: a fatal error with the formatted text (at most 2047 characters); does not return. */
typedef void (*U32_DRISKERROR_Fn)(const char* format, ...);
/* 13: a warning with the formatted text (at most 2047 characters); the game goes on. */
typedef void (*U32_DRISKWARNING_Fn)(const char* format, ...);
/* 14, 15: start a script (recursive, at most 24 int32_t arguments after count) and run it at once
 * up to its first yield; 15 then returns the value it left on the value stack (0 for none). */
typedef void (*U32_CallDriskScript_Fn)(int32_t script, int32_t count, ...);
typedef int32_t (*U32_CallDriskFunction_Fn)(int32_t script, int32_t count, ...);
/* 16, 17: the same with the arguments taken from values (null: zeros). */
typedef void (*U32_CallDriskScriptEx_Fn)(int32_t script, int32_t count, const int32_t* values);
typedef int32_t (*U32_CallDriskFunctionEx_Fn)(int32_t script, int32_t count, const int32_t* values);
/* 18, 19: around a window of the plug-in's own; the saved display mode is the plug-in's int32_t. */
typedef void (*U32_PrepareForDialogBox_Fn)(int32_t* savedMode);
typedef void (*U32_RecoverFromDialogBox_Fn)(int32_t* savedMode);
/* 20: dispatches the waiting window messages. */
typedef void (*U32_YieldBackToTheSystem_Fn)(void);
/* 21: a new character array holding text; its handle. */
typedef int32_t (*U32_DriskStringArrayFromCString_Fn)(const char* text);
/* 22: a character array's text into buffer, at most maximum characters and the terminating zero. */
typedef void (*U32_CStringArrayFromDriskString_Fn)(int32_t handle, char* buffer, int32_t maximum);
/* 23 to 26: array packages. */
typedef void* (*U32_PackageArray_Fn)(int32_t handle);
typedef int32_t (*U32_UnpackageArray_Fn)(const void* package);
typedef void (*U32_PACKAGE_Destroy_Fn)(void* package);
typedef int32_t (*U32_PACKAGE_GetSize_Fn)(const void* package);
/* 27 to 30: settings files (a bare file name lies in the settings folder). */
typedef const char* (*U32_ReadINIString_Fn)(const char* file, const char* section, const char* key,
                                            const char* defaultText);
typedef int32_t (*U32_WriteINIString_Fn)(const char* file, const char* section, const char* key,
                                         const char* value);
typedef int32_t (*U32_ReadINIInt_Fn)(const char* file, const char* section, const char* key,
                                     int32_t defaultValue);
typedef int32_t (*U32_WriteINIInt_Fn)(const char* file, const char* section, const char* key,
                                      int32_t value);

#ifdef __cplusplus
}
#endif

#endif
