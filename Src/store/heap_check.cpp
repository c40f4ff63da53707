/*
 * Checks a memory range before an operation touches it, at a level kept in one file-local state.
 * Level 1 rejects a null pointer or a length below 1, level 2 also rejects a range that starts
 * inside an in-use tracked allocation and runs past it, and level 3 with globFlag also checks used
 * glob heap blocks. Every failure is a fatal report.
 */
#include "store/heap_check.h"

#include "core/build_profile.h"
#include "core/error_report.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "system/tracked_memory.h"
// The glob test looks into the resource heap, which sits above this layer.
#include "store/glob_heap.h"
#include "store/globs.h"

namespace {

struct CheckerState {
    int level = 0;
};

CheckerState g_check;

}  // namespace

void InitMemoryChecker() {
    // A build without the checker stays at 0, whatever the setting says.
    g_check.level = Build().hasMemoryChecker ? GetIniInt(kKeyCheckMemoryAccess, 0) : 0;
}

void SetMemoryCheckLevel(int level) { g_check.level = level; }
int MemoryCheckLevel() { return g_check.level; }

void ResetMemoryChecker() { g_check = CheckerState{}; }

bool CheckMemoryAccess(const void* pointer, int32_t length, const char* file, int line, bool globFlag) {
    if (g_check.level < 1) return true;
    if (!pointer) DRISKERROR("%s line %d NULL pointer passed!", file, line);
    if (length < 1) DRISKERROR("%s line %d invalid length %d passed!", file, line, length);
    const uint8_t* start = static_cast<const uint8_t*>(pointer);
    // last is the range's final byte, so a length of 1 gives last == start.
    const uint8_t* last = start + (length - 1);

    if (g_check.level >= 2) {
        for (int i = 0; i < kPMTableSize; ++i) {
            const PM_AllocationRecord& r = PM_record(i);
            if (r.inUse && start >= r.userStart && start <= r.userEnd && last > r.userEnd)
                DRISKERROR("%s line %d access would overindex pointer by %d bytes", file, line,
                           static_cast<int>(last - r.userEnd));
        }
    }

    // The resident globs are the glob heap's blocks, which only the store knows.
    if (g_check.level >= 3 && globFlag && HeapTotalSize() > 0) {
        for (int i = 0; i < HeapBlockCount(); ++i) {
            const HeapBlock& b = GetHeapBlock(i);
            int type = static_cast<int>(b.owner >> 16);
            // owner holds the glob type in its high 16 bits and the number in its low 16 bits.
            if (b.state != kHeapBlockUsed || type < 1 || type > 19) continue;
            const uint8_t* end = b.address + b.size;  // one past the glob
            // Example: a block at A of size 16 ends at A+16, so start A+10 with length 8 gives
            // last A+17, which overindexes by 2 bytes.
            if (start >= b.address && start < end && last >= end)
                DRISKERROR("%s line %d access would overindex Glob(%s,%d) by %d bytes", file, line,
                           GlobTypeName(type), static_cast<int>(b.owner & 0xFFFF), static_cast<int>(last - end + 1));
        }
    }
    return true;
}
