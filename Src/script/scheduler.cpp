#include "script/scheduler.h"

#include "core/error_report.h"

namespace {

struct SchedulerState {
    ScriptSlot slots[kNumScriptSlots];
    int32_t locals[kNumScriptSlots][kNumLocals];
    int32_t currentSlot = kStopMarker;
    int32_t lastFetchPC = 0;
    int currentOpcode = 0;
};

SchedulerState g_sched;

}  // namespace

int32_t* ScriptLocals(int n) {
    CheckRange("Script slot %d", n, 0, kNumScriptSlots - 1);
    return g_sched.locals[n];
}

int32_t CurrentSlot() { return g_sched.currentSlot; }
void SetCurrentSlot(int32_t slot) { g_sched.currentSlot = slot; }

const ScriptSlot& GetScriptSlot(int n) {
    CheckRange("Script slot %d", n, 0, kNumScriptSlots - 1);
    return g_sched.slots[n];
}

ScriptSlot& MutableScriptSlot(int n) {
    CheckRange("Script slot %d", n, 0, kNumScriptSlots - 1);
    return g_sched.slots[n];
}

int32_t CurrentScriptPC() {
    if (g_sched.currentSlot == kStopMarker) return 0;
    return g_sched.slots[g_sched.currentSlot].pc;
}

int CurrentOpcode() { return g_sched.currentOpcode; }
void SetCurrentOpcode(int opcode) { g_sched.currentOpcode = opcode; }

void ResetScheduler() { g_sched = SchedulerState{}; }
