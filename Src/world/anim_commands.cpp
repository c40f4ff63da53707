// The queue of animation commands: the costume tokens queue them while the
// actors are drawn, and the actor pass runs them once every actor is drawn,
// so that no command changes an actor in the middle of the pass.
#include "core/error_report.h"
#include "gfx/print_slots.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/aux_frames.h"
#include "world/talk_text.h"
#include "world/talkie_slots.h"

namespace {

constexpr char kInvalidTalkieText[] = "DRISKWARNING: Invalid talkie slot";

// The actor says the line kept in its talkie reference n: the slot's talk
// offsets and colour become the actor's, the slot's text the message.
void TalkTalkieSlot(int actor, int32_t n) {
    if (n < 1 || n >= kNumActorTalkieRefs) DRISKERROR("costume talkie slot %d out of range", n);
    ActorRecord& a = MutableActorRecord(actor);
    const int32_t slot = a.talkieRefs[n];
    const TalkieSlot* line = nullptr;
    if (slot < 0 || slot >= kNumTalkieSlots) {
        DRISKWARNING("Accessing illegal talkie slot %d", slot);
    } else if (GetTalkieSlot(slot).inUse != 0) {
        line = &GetTalkieSlot(slot);
    }
    if (line) {
        a.talkX = line->talkX;
        a.talkY = line->talkY;
        a.talkColour = static_cast<uint8_t>(line->talkColour);
        SetMessageSource(reinterpret_cast<const uint8_t*>(line->text), sizeof line->text);
    } else {
        DRISKWARNING("Actor %d invalid talkie slot %d (%d)", actor, n, slot);
        SetMessageSource(reinterpret_cast<const uint8_t*>(kInvalidTalkieText), sizeof kInvalidTalkieText);
        a.talkX = 0;
        a.talkY = -1;
        a.talkColour = 15;
    }
    SetTalkActor(actor);
    ResetPrintSlot(0);
    MutablePrintSlot(0).colour = a.talkColour;
    ActorTalk();
}

struct AnimCommand {
    uint32_t kind;
    uint32_t actor;
    uint32_t a;
    uint32_t b;
};

struct AnimQueue {
    AnimCommand rows[kAnimQueueRows];
    int count;
};

AnimQueue g_queue;

// Sound start of a costume: volume 255 on a channel chosen by the layer.
constexpr int kSoundAnyChannel = -1;
constexpr int kSoundFullVolume = 255;
constexpr int kSoundFlag4 = 4;

void StartActorSound(int actor, int32_t sound, int flags) {
    if (sound < 0 || sound == 1 || sound >= GlobCount(kGlobSound))
        DRISKERROR("Illegal sound %d started by actor %d", sound, actor);
    // The sound layer owns the queue of sound starts.
    StartSound(sound, 0, kSoundAnyChannel, kSoundFullVolume, flags);
}

void RunAnimCommand(const AnimCommand& row) {
    const int actor = static_cast<int>(row.actor);
    const auto a = static_cast<int32_t>(row.a);
    const auto b = static_cast<int32_t>(row.b);
    switch (row.kind) {
        case kAnimCommandPutNowhere:
            PutActor(actor, 0, 0, 0);
            break;
        case kAnimCommandStartScript:
            DRISKERROR("Start script token not implemeted in actor %d", actor);
        case kAnimCommandSound:
            StartActorSound(actor, a, 0);
            break;
        case kAnimCommandChore:
            StartAnim(actor, a, GetActorRecord(actor).facing);
            break;
        case kAnimCommandZPlane:
            CheckedActor(actor).forcedZPlane = static_cast<uint8_t>(a);
            break;
        case kAnimCommandOffset: {
            ActorRecord& record = CheckedActor(actor);
            record.animOffsetX = a;
            record.animOffsetY = b;
            break;
        }
        case kAnimCommandAuxFrame:
            ZVQueueAnimAuxFrame(actor, a);
            break;
        case kAnimCommandTalkie:
            TalkTalkieSlot(actor, a);
            break;
        case kAnimCommandSoundFlag4:
            StartActorSound(actor, a, kSoundFlag4);
            break;
        default:
            // The tokens queue no other kind.
            break;
    }
}

}  // namespace

void QueueAnimCommand(int kind, int actor, int32_t a, int32_t b) {
    CheckRange("AnimQue overflow", g_queue.count, 0, kAnimQueueRows - 1);
    g_queue.rows[g_queue.count++] = AnimCommand{static_cast<uint32_t>(kind), static_cast<uint32_t>(actor),
                                                static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
}

void ProcessAnimQueue() {
    while (g_queue.count > 0) {
        --g_queue.count;
        RunAnimCommand(g_queue.rows[g_queue.count]);
    }
}

int AnimQueueCount() {
    return g_queue.count;
}

AnimCommandRow GetAnimQueueRow(int row) {
    CheckRange("AnimQue row %d out of range", row, 0, g_queue.count - 1);
    const AnimCommand& r = g_queue.rows[row];
    return {static_cast<int32_t>(r.kind), static_cast<int32_t>(r.actor), static_cast<int32_t>(r.a),
            static_cast<int32_t>(r.b)};
}

void ResetAnimQueue() {
    g_queue = AnimQueue{};
}
