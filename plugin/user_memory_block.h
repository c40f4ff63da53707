/* The memory block of the ferncart plug-in: everything the library keeps lives here. The host
 * allocates it zeroed, with the size U32_GetUserMemoryBlockSize gives, and passes it to every
 * entry point. The field order is fixed; the offsets below are those of x86-64. */
#ifndef BRELT_PLUGIN_USER_MEMORY_BLOCK_H
#define BRELT_PLUGIN_USER_MEMORY_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "plugin/u32_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define USER_DEBUG_LINE_BYTES 2048

typedef struct UserMemoryBlock {
    /* The host services, each stored by the receiver of its own name. Only writeVariable is
     * called. */
    U32_get_drisk_var_Fn readVariable;
    U32_put_drisk_var_Fn writeVariable;
    U32_get_from_array_Fn readArrayElement;
    U32_put_in_array_Fn writeArrayElement;
    /* Text of a debug window; only its address is handed out. */
    char debugLine[USER_DEBUG_LINE_BYTES];
    /* Camera position, world units. */
    float cameraX, cameraY, cameraZ;
    /* Camera angles, degrees: tilt (about X), turn (about Y), roll (about Z). */
    float angle1, angle2, angle3;
    /* Fields of view, degrees. */
    float fieldOfViewH, fieldOfViewV;
    /* Screen size, pixels. */
    float screenWidth, screenHeight;
    /* Field of view / screen size. */
    float degreesPerPixelH, degreesPerPixelV;
    /* angle 1 minus and plus half the vertical field of view, degrees. */
    float lowerEdgeAngle, upperEdgeAngle;
    /* camera y / tan(upper edge angle), camera y / tan(lower edge angle). */
    float upperEdgeGroundDistance, lowerEdgeGroundDistance;
    /* The fixed-point factor of every command argument and result; 0 until the camera is set. */
    int32_t scale;
    /* Rotation matrices, row by row: about X (angle 1), about Y (angle 2), about Z (angle 3). */
    double rotationX[3][3];
    double rotationY[3][3];
    double rotationZ[3][3];
} UserMemoryBlock;

#ifdef __cplusplus
}
#endif

#if defined(__x86_64__)
#ifdef __cplusplus
#define USER_BLOCK_ASSERT(cond, text) static_assert(cond, text)
#else
#define USER_BLOCK_ASSERT(cond, text) _Static_assert(cond, text)
#endif
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, readVariable) == 0, "readVariable");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, writeVariable) == 8, "writeVariable");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, readArrayElement) == 16, "readArrayElement");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, writeArrayElement) == 24, "writeArrayElement");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, debugLine) == 32, "debugLine");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, cameraX) == 2080, "the floats");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, cameraY) == 2084, "cameraY");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, cameraZ) == 2088, "cameraZ");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, angle1) == 2092, "angle1");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, angle2) == 2096, "angle2");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, angle3) == 2100, "angle3");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, fieldOfViewH) == 2104, "fieldOfViewH");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, fieldOfViewV) == 2108, "fieldOfViewV");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, screenWidth) == 2112, "screenWidth");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, screenHeight) == 2116, "screenHeight");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, degreesPerPixelH) == 2120, "degreesPerPixelH");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, degreesPerPixelV) == 2124, "degreesPerPixelV");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, lowerEdgeAngle) == 2128, "lowerEdgeAngle");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, upperEdgeAngle) == 2132, "upperEdgeAngle");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, upperEdgeGroundDistance) == 2136, "upperEdgeGroundDistance");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, lowerEdgeGroundDistance) == 2140, "lowerEdgeGroundDistance");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, scale) == 2144, "scale");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, rotationX) == 2152, "rotationX");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, rotationY) == 2224, "rotationY");
USER_BLOCK_ASSERT(offsetof(UserMemoryBlock, rotationZ) == 2296, "rotationZ");
USER_BLOCK_ASSERT(sizeof(UserMemoryBlock) == 2368, "size");
#endif
/* The host's tracked allocator aligns the block to 8 bytes, and no more. */
#ifdef __cplusplus
static_assert(alignof(UserMemoryBlock) <= 8, "alignment");
#if defined(__x86_64__)
static_assert(alignof(UserMemoryBlock) == 8, "alignment");
#endif
#endif

#endif
