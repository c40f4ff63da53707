// The scheduler's regions of a saved game's state image.
#include <iterator>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "script/scheduler.h"
#include "script/scheduler_internal.h"
#include "script/script_fetch.h"

namespace {

// The slot's int32 fields in image order. Saving, checking, reading one slot and loading all walk
// this one list, so the record layout is written down in a single place.
constexpr int32_t ScriptSlot::*kSlotFields[] = {
    &ScriptSlot::pc,          &ScriptSlot::sleep,        &ScriptSlot::number,          &ScriptSlot::frameWait,
    &ScriptSlot::state,       &ScriptSlot::kind,         &ScriptSlot::freezeResistant, &ScriptSlot::recursive,
    &ScriptSlot::freezeCount, &ScriptSlot::ranThisFrame, &ScriptSlot::cutsceneCount,   &ScriptSlot::cycle,
    &ScriptSlot::flags};
// 13 fields times 4 bytes times 80 slots gives 4160, the size the region table declares. A field
// added to ScriptSlot without being listed here, or listed without resizing the region, stops the
// build.
static_assert(sizeof kSlotFields / sizeof kSlotFields[0] * 4 * kNumScriptSlots ==
              kSchedulerRegionBytes[kSavedSlots]);

// Each cutscene level is saved as firstArg, overridePC, overrideSlot: 12 bytes per level.
constexpr int32_t CutsceneLevel::*kLevelFields[] = {&CutsceneLevel::firstArg, &CutsceneLevel::overridePC,
                                                    &CutsceneLevel::overrideSlot};
// Each nested entry is saved as number, kind, slot. The checker takes the third field as the slot.
constexpr int32_t NestedScriptEntry::*kNestedFields[] = {&NestedScriptEntry::number, &NestedScriptEntry::kind,
                                                         &NestedScriptEntry::slot};

// Slots 0..79 or the marker that names none.
bool SlotOrMarker(std::string& problem, int32_t value, int32_t marker, const char* field, int record = -1) {
    // The marker is tested first, so kStopMarker or kStoppedEntryMarker passes although it lies
    // far outside 0..79. Any other value must be a slot index, and SavedFieldInRange writes the
    // problem with the field name and the record index.
    return value == marker || SavedFieldInRange(problem, value, 0, kNumScriptSlots - 1, field, record);
}

}  // namespace

// The region must hold kSchedulerRegionBytes[n] bytes, and each case writes exactly that many. Any
// n not named by a case, kSavedDeferredCount among them, writes the deferred count.
void SaveSchedulerRegion(int n, uint8_t* region) {
    const SchedulerState& s = g_scheduler;
    ByteWriter w(region);
    switch (n) {
        case kSavedSlots:
            for (const ScriptSlot& slot : s.slots)
                for (const auto field : kSlotFields) w.I32(slot.*field);
            break;
        case kSavedLocals:
            for (const auto& locals : g_scriptLocals)
                for (int32_t v : locals) w.I32(v);
            break;
        case kSavedWalkSlot:
            w.I32(s.walkSlot);
            break;
        case kSavedRunningSlot:
            // The running slot comes from the registers, not from the state record. It is
            // kStopMarker when no slot runs at save time.
            w.I32(g_scriptRegisters.currentSlot);
            break;
        case kSavedSentenceTop:
            // This is a single byte, so the empty value 0xFF is stored as it is.
            w.U8(s.sentenceTop);
            break;
        case kSavedSentences:
            // Sentences are written packed at 1+1+4+4+1 = 11 bytes each, not at the struct's
            // padded size.
            for (const SentenceEntry& e : s.sentences) {
                w.U8(e.verb);
                w.U8(e.hasSecondObject);
                w.I32(e.firstObject);
                w.I32(e.secondObject);
                w.U8(e.freezeLevel);
            }
            break;
        case kSavedCutsceneDepth:
            w.I32(s.cutsceneDepth);
            break;
        case kSavedCutscenes:
            for (const CutsceneLevel& level : s.cutscenes)
                for (const auto field : kLevelFields) w.I32(level.*field);
            break;
        case kSavedNested:
            for (const NestedScriptEntry& e : s.nested)
                for (const auto field : kNestedFields) w.I32(e.*field);
            break;
        case kSavedNestedDepth:
            w.I32(s.nestedDepth);
            break;
        case kSavedDeferred:
            // Each start is 4 fields plus 24 arguments, 112 bytes. All 32 entries are written,
            // whatever the count.
            for (const DeferredScriptStart& d : s.deferred) {
                w.I32(d.number);
                w.I32(d.cycle);
                w.I32(d.recursive);
                w.I32(d.freezeResistant);
                for (int32_t a : d.args) w.I32(a);
            }
            break;
        default:
            w.I32(s.deferredCount);
            break;
    }
}

// Only values that index tables or name slots are checked. Locals, sentences, deferred starts and
// any other n return true without reading. The first bad value returns false with problem filled
// in.
bool CheckSchedulerRegion(int n, const uint8_t* region, std::string& problem) {
    ByteReader r(region);
    switch (n) {
        case kSavedSlots:
            for (int i = 0; i < kNumScriptSlots; ++i) {
                ScriptSlot slot;
                for (const auto field : kSlotFields) slot.*field = r.I32();
                // The frozen bit is masked off first. So 130 (frozen, running) passes as 2, while
                // 3 or 131 fails.
                if (!SavedFieldInRange(problem, slot.state & ~kSlotFrozenBit, kSlotFree, kSlotRunning,
                                       "state of slot", i) ||
                    !SavedFieldInRange(problem, slot.kind, kKindInventoryObject, kKindFlobject,
                                       "kind of slot", i))
                    return false;
            }
            return true;
        case kSavedWalkSlot:
            return SavedFieldInRange(problem, r.I32(), 0, kNumScriptSlots - 1, "run position");
        case kSavedRunningSlot: {
            const int32_t slot = r.I32();
            // Slot 0 is refused here, although the run position may be 0.
            return slot == kStopMarker ||
                   SavedFieldInRange(problem, slot, 1, kNumScriptSlots - 1, "running slot");
        }
        case kSavedSentenceTop: {
            const uint8_t top = r.U8();
            return top == kSentenceStackEmpty ||
                   SavedFieldInRange(problem, top, 0, kNumSentences - 1, "sentence top");
        }
        case kSavedCutsceneDepth:
            // The accepted range is 0..4, one below the five levels.
            return SavedFieldInRange(problem, r.I32(), 0, kNumCutsceneLevels - 1, "cutscene depth");
        case kSavedCutscenes:
            for (int i = 0; i < kNumCutsceneLevels; ++i) {
                // firstArg and overridePC are read past without any check.
                r.I32();
                r.I32();
                if (!SlotOrMarker(problem, r.I32(), kStopMarker, "override slot of cutscene level", i))
                    return false;
            }
            return true;
        case kSavedNested:
            for (int i = 0; i < kMaxNestedScripts; ++i) {
                r.I32();
                r.I32();
                if (!SlotOrMarker(problem, r.I32(), kStoppedEntryMarker, "slot of nested entry", i))
                    return false;
            }
            return true;
        case kSavedNestedDepth:
            // The range is inclusive of 15: the depth counts entries, while entry indexes stop at
            // 14.
            return SavedFieldInRange(problem, r.I32(), 0, kMaxNestedScripts, "nested depth");
        case kSavedDeferredCount:
            return SavedFieldInRange(problem, r.I32(), 0, kMaxDeferredStarts, "deferred count");
        default:
            return true;
    }
}

ScriptSlot SavedScriptSlot(const uint8_t* region, int index) {
    // One slot is read straight from its offset: index 3 starts at 3*13*4 = 156 bytes.
    CheckRange("Saved script slot %d", index, 0, kNumScriptSlots - 1);
    ByteReader r(region + static_cast<size_t>(index) * std::size(kSlotFields) * 4);
    ScriptSlot slot;
    for (const auto field : kSlotFields) slot.*field = r.I32();
    return slot;
}

void LoadSchedulerRegion(int n, const uint8_t* region) {
    SchedulerState& s = g_scheduler;
    ByteReader r(region);
    switch (n) {
        case kSavedSlots:
            for (ScriptSlot& slot : s.slots)
                for (const auto field : kSlotFields) slot.*field = r.I32();
            // The loaded slots decide how far the searches must look.
            s.highestSlotInUse = kNumScriptSlots - 1;
            NoteSlotsFreed();
            break;
        case kSavedLocals:
            for (auto& locals : g_scriptLocals)
                for (int32_t& v : locals) v = r.I32();
            break;
        case kSavedWalkSlot:
            s.walkSlot = r.I32();
            break;
        case kSavedRunningSlot:
            // The registers are not saved: the code base is resolved again
            // before the slot's code runs.
            g_scriptRegisters = ScriptRegisters{};
            g_scriptRegisters.baseRef = &kNoScriptCode;
            g_scriptRegisters.currentSlot = r.I32();
            s.registersLive = false;
            break;
        case kSavedSentenceTop:
            s.sentenceTop = r.U8();
            break;
        case kSavedSentences:
            for (SentenceEntry& e : s.sentences) {
                e.verb = r.U8();
                e.hasSecondObject = r.U8();
                e.firstObject = r.I32();
                e.secondObject = r.I32();
                e.freezeLevel = r.U8();
            }
            break;
        case kSavedCutsceneDepth:
            s.cutsceneDepth = r.I32();
            break;
        case kSavedCutscenes:
            for (CutsceneLevel& level : s.cutscenes)
                for (const auto field : kLevelFields) level.*field = r.I32();
            break;
        case kSavedNested:
            for (NestedScriptEntry& e : s.nested)
                for (const auto field : kNestedFields) e.*field = r.I32();
            break;
        case kSavedNestedDepth:
            s.nestedDepth = r.I32();
            break;
        case kSavedDeferred:
            for (DeferredScriptStart& d : s.deferred) {
                d.number = r.I32();
                d.cycle = r.I32();
                d.recursive = r.I32();
                d.freezeResistant = r.I32();
                for (int32_t& a : d.args) a = r.I32();
            }
            break;
        default:
            // Any n not named by a case loads the deferred count, mirroring the save.
            s.deferredCount = r.I32();
            break;
    }
}
