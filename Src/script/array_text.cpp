// Texts held in character arrays, and arrays read from and written to files.
#include <cinttypes>
#include <cstring>

#include "core/error_report.h"
#include "script/array_internal.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "system/file_handles.h"

using array_detail::ArrayShape;

void StringToArray(int var, const char* text) {
    size_t length = std::strlen(text);
    if (length >= INT32_MAX)
        DRISKERROR("Array dim[%d...%d][%d...%" PRId64 "] out of bounds", 0, 0, 0,
                   static_cast<int64_t>(length));
    DimArray(var, kArrayChar, 0, 0, 0, static_cast<int32_t>(length));
    uint8_t* glob = array_detail::ArrayGlobOrNull(ArrayNumberOf(ReadVariable(var)));
    std::memcpy(glob + ArrayHeaderSize(), text, length + 1);
}

void ArrayToCString(int32_t handle, char* buffer, int maximum) {
    SetGlobalVar(kVarScratchArray, handle);
    int length = 0;
    while (length < maximum) {
        int32_t c = ReadArray(kVarScratchArray, 0, length);
        if (c == 0) break;
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
}

void StoreStringGlob(int type, int number, const char* text) {
    number = ArrayNumberOf(number);
    NukeGlob(type, number);
    size_t length = std::strlen(text);
    if (length == 0) return;
    int64_t size = static_cast<int64_t>(length) + 1 + ArrayHeaderSize();
    if (size > INT32_MAX)
        DRISKERROR("Invalid size allocating %s %d size %" PRId64, GlobTypeName(type), number, size);
    uint8_t* glob = AllocateGlob(type, number, static_cast<int32_t>(size));
    GLOBSTUCK(type, number);
    array_detail::WriteArrayHeader(glob, kArrayChar, 0, 0, 0, static_cast<int32_t>(length));
    std::memcpy(glob + ArrayHeaderSize(), text, length + 1);
    GLOBUNSTUCK(type, number);
}

int32_t ReadArrayFromFile(int file, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                          int32_t secondHigh) {
    // Variable 0 is emptied first so that the array it held is not freed.
    SetGlobalVar(kVarScratchArray, 0);
    DimArray(kVarScratchArray, type, firstLow, firstHigh, secondLow, secondHigh);
    int32_t handle = GetGlobalVar(kVarScratchArray);
    ArrayShape s = array_detail::ShapeOf(array_detail::ArrayGlobOrNull(ArrayNumberOf(handle)));
    // DimArray accepted the size, so the element data fits 32 bits.
    PF_Read(file, s.data, static_cast<int32_t>(array_detail::DataBytes(s)));
    return handle;
}

void WriteArrayToFile(int file, int32_t handle) {
    uint8_t* glob = array_detail::ArrayGlobOrNull(ArrayNumberOf(handle));
    if (!glob) DRISKERROR("Reference to missing array %d", handle);
    ArrayShape s = array_detail::ShapeOf(glob);
    // One byte per element from the start of the data: the whole data of byte
    // and character arrays, the first bytes of wider ones.
    int64_t count = s.rows * s.width;
    if (const int64_t bytes = array_detail::DataBytes(s); count > bytes) count = bytes;
    PF_Write(file, s.data, static_cast<int32_t>(count));
}
