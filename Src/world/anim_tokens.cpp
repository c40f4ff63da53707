/*
 * Runs one step of one limb of an actor's costume animation over its token stream ("AKSQ"),
 * starting from the position and mode saved in the actor's limb state. Each step moves by the
 * limb's mode, reads the token there, and either carries it out and goes on or ends the step,
 * writing the new position back. Tokens that would change an actor, start a sound or start a chore
 * are not carried out here: they go to the animation command queue, which runs them once every
 * actor is drawn. Variable, condition and flip tokens change the record at once. The step's result
 * is 1 when the picture may differ, else 0.
 */
#include "world/anim_tokens.h"

#include <algorithm>
#include <cstdint>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "world/actors.h"

namespace {

// Values from here up are control tokens; below are cels.
constexpr uint16_t kFirstControlToken = 0xC000;

// Two-byte control tokens, stored high byte first. Every jump target they carry is an absolute
// offset into the stream, not a distance from the token.
enum Token : uint16_t {
    kRest = 0xC001,
    kSetVar = 0xC010,
    kSound = 0xC015,
    kJumpIfVarSoundRunning = 0xC016,
    kJumpIfVarSoundStopped = 0xC017,
    kJumpIfSoundRunning = 0xC018,
    kJumpIfSoundStopped = 0xC019,
    kMultiCel = 0xC020,
    kConditionalMultiCel = 0xC021,
    kConditionalMovedMultiCel = 0xC022,
    kMovedMultiCel = 0xC025,
    kJump = 0xC030,
    kJumpClearingVar = 0xC031,
    kAddVar = 0xC040,
    kSoundFlag4 = 0xC042,
    kVarSoundFlag4 = 0xC044,
    kSetUserCondition = 0xC045,
    kGetUserCondition = 0xC046,
    kSetTalkCondition = 0xC047,
    kGetTalkCondition = 0xC048,
    kNop3 = 0xC050,
    kIncrementVar0 = 0xC060,
    kFirstSound = 0xC061,
    kJumpIfEqual = 0xC070,  // to 0xC075, one per comparison
    kChore = 0xC080,
    kVarChore = 0xC081,
    kRandom = 0xC082,
    kZPlane = 0xC083,
    kOtherActorChore = 0xC084,
    kOtherActorVar = 0xC085,
    kPutNowhere = 0xC086,
    kOffset = 0xC087,
    kComputedJump = 0xC088,
    kNop6 = 0xC089,
    kFlip = 0xC08A,
    kNop6b = 0xC08B,
    kNop3b = 0xC08C,
    kVarSound = 0xC08D,
    kAuxFrame = 0xC08E,
    kSkipUnlessEqual = 0xC090,  // to 0xC095, one per comparison
    kEndSkip = 0xC09F,
    kTalkie = 0xC0A0,
    kJumpIfTalking = 0xC0A1,
    kJumpIfNotTalking = 0xC0A2,
    kVarTalkie = 0xC0A3,
    kJumpIfSomeoneTalks = 0xC0A4,
    kJumpIfNoOneTalks = 0xC0A5,
    kTalkingJumpElseRandom = 0xC0A6,
    kSilentJumpElseRandom = 0xC0A7,
    kNoEnding = 0xC0FF,
};

// The six comparisons, in the order of the tokens that use them.
constexpr int kNumComparisons = 6;

// Comparison 0..5 comes from the token's distance above kJumpIfEqual or kSkipUnlessEqual. For
// example, 0xC072 and 0xC092 both test value < operand. Only 0..5 reach here, so the default case
// stands for 5 (>=).
bool Compare(int comparison, int32_t value, int32_t operand) {
    switch (comparison) {
        case 0:
            return value == operand;
        case 1:
            return value != operand;
        case 2:
            return value < operand;
        case 3:
            return value <= operand;
        case 4:
            return value > operand;
        default:
            return value >= operand;
    }
}

// Actor variables wrap on addition as the 32-bit machine words they are.
int32_t WrappingAdd(int32_t a, int32_t b) {
    // Adding as unsigned avoids signed overflow, so INT32_MAX + 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A one-shot object for a single step. It binds the record through CheckedActor, so an actor
// outside 1..61 is a fatal report before any token is read. It also fixes the mode and start
// position, which the step only reads.
class LimbStep {
public:
    LimbStep(int actor, int limb, std::span<const uint8_t> aksq, std::span<const uint8_t> frameTable,
             uint32_t frameCount)
        : actor_(actor),
          limb_(limb),
          record_(CheckedActor(actor)),
          aksq_(aksq),
          frameTable_(frameTable),
          frameCount_(frameCount),
          mode_(record_.limbs.type[limb]),
          start_(record_.limbs.position[limb]),
          at_(start_) {}

    // Every pass moves first and reads second, so the token at the saved position is not run
    // again; it was the one the last step rested on. The position is saved only when a token ends
    // the step, and a fatal report leaves it unchanged.
    int Run() {
        // A step through well-formed data passes each token of its run at
        // most once before it rests; one that has passed more tokens than
        // the stream holds never rests (a continuing token where the mode
        // does not move, a loop of continuing tokens, a skip without its
        // end).
        uint64_t passes = 0;
        for (;;) {
            if (++passes > aksq_.size()) DRISKERROR("No ending condition for actor (%d)", actor_);
            Advance();
            const uint16_t token = TokenAt();
            // While a skip is open, tokens are moved over but not run; only kEndSkip is executed,
            // and it closes the skip.
            if (skipping_ && token != kEndSkip) continue;
            if (const int result = Execute(token); result >= 0) {
                record_.limbs.position[limb_] = at_;
                return result;
            }
        }
    }

private:
    // ---- Reads at the current position, each inside "AKSQ" ----
    void Need(uint32_t offset, uint32_t bytes) const {
        // The sum is taken in 64 bits so that a position near the top of the 32-bit range cannot
        // wrap below the limit.
        if (uint64_t{at_} + offset + bytes > aksq_.size())
            DRISKERROR("Actor %d costume %d limb %d token at %u runs past AKSQ limit %u", actor_,
                       static_cast<int>(record_.costume), limb_, at_, static_cast<uint32_t>(aksq_.size()));
    }
    uint8_t U8(uint32_t offset) const {
        Need(offset, 1);
        return aksq_[at_ + offset];
    }
    uint16_t U16(uint32_t offset) const {
        Need(offset, 2);
        return ReadLE16(&aksq_[at_ + offset]);
    }
    int16_t I16(uint32_t offset) const { return static_cast<int16_t>(U16(offset)); }

    // A token is one byte when its bit 7 is clear, else two bytes, high
    // byte first.
    uint16_t TokenAt() const {
        const uint8_t first = U8(0);
        // Bytes 0xC0 0x30 read as 0xC030 (kJump); a single byte 0x05 is cel 5.
        if ((first & 0x80) == 0) return first;
        return static_cast<uint16_t>(first << 8 | U8(1));
    }
    uint32_t TokenSize() const { return (U8(0) & 0x80) != 0 ? 2 : 1; }

    // Bytes of a multi-cel's entries from offset: count entries of i16 x,
    // i16 y and a one- or two-byte cel.
    uint32_t EntriesSize(uint32_t countAt) const {
        // Each entry is x and y (four bytes) and then the cel, so celAt points at the cel's first
        // byte. For example, count 2 with a one-byte cel and then a two-byte cel gives 5 + 6 = 11.
        const uint8_t count = U8(countAt);
        uint32_t size = 0;
        for (int i = 0; i < count; ++i) {
            const uint32_t celAt = countAt + 1 + size + 4;
            size += 4 + ((U8(celAt) & 0x80) != 0 ? 2 : 1);
        }
        return size;
    }

    // The size of the token here as the script modes pass over it.
    uint32_t ScriptSize(uint16_t token) const {
        // Each size includes the token's own two bytes. For example, a jump-if-comparison holds
        // the target at +2, the variable byte at +4 and the operand at +5, which is 7 bytes in
        // all. A kMultiCel with the 11 entry bytes above is 14.
        if (token < kFirstControlToken) return TokenSize();
        if (token >= kJumpIfEqual && token < kJumpIfEqual + kNumComparisons) return 7;
        if (token >= kSkipUnlessEqual && token < kSkipUnlessEqual + kNumComparisons) return 5;
        switch (token) {
            case kSound:
            case kSoundFlag4:
            case kVarSoundFlag4:
            case kNop3:
            case kChore:
            case kVarChore:
            case kZPlane:
            case kComputedJump:
            case kNop3b:
            case kVarSound:
            case kVarTalkie:
                return 3;
            case kJump:
            case kOtherActorChore:
            case kFlip:
            case kAuxFrame:
            case kTalkie:
            case kJumpIfTalking:
            case kJumpIfNotTalking:
            // These two carry a jump target like 0xC0A1 and 0xC0A2.
            case kJumpIfSomeoneTalks:
            case kJumpIfNoOneTalks:
                return 4;
            case kSetVar:
            case kJumpIfVarSoundRunning:
            case kJumpIfVarSoundStopped:
            case kJumpIfSoundRunning:
            case kJumpIfSoundStopped:
            case kJumpClearingVar:
            case kAddVar:
                return 5;
            case kOtherActorVar:
            case kOffset:
            case kNop6:
            case kNop6b:
                return 6;
            case kRandom:
                return 7;
            case kMultiCel:
                return 3 + EntriesSize(2);
            case kMovedMultiCel:
                return 7 + EntriesSize(6);
            default:
                // For these tokens the byte at +2 is the whole size. Any other control token
                // counts as 2 bytes.
                if (HasLengthByte(token)) return U8(2);
                return 2;
        }
    }

    static bool HasLengthByte(uint16_t token) {
        switch (token) {
            case kConditionalMultiCel:
            case kConditionalMovedMultiCel:
            case kSetUserCondition:
            case kGetUserCondition:
            case kSetTalkCondition:
            case kGetTalkCondition:
            case kTalkingJumpElseRandom:
            case kSilentJumpElseRandom:
                return true;
            default:
                return false;
        }
    }

    // One pass's move, by the limb's mode.
    void Advance() {
        // Loop mode wraps to loopStart once the position passes end. For example, with end 20,
        // leaving a two-byte token at 20 gives 22, which is past end, so the position goes back to
        // loopStart. Once mode stays on end, so it keeps reading the token there. The script modes
        // skip each token's operands. Any other mode does not move.
        switch (mode_) {
            case kLimbModeLoop:
                at_ += TokenSize();
                if (at_ > record_.limbs.end[limb_]) at_ = record_.limbs.loopStart[limb_];
                break;
            case kLimbModeOnce:
                if (at_ != record_.limbs.end[limb_]) at_ += TokenSize();
                break;
            case kLimbModeScript:
            case kLimbModeScriptUndrawn: {
                const uint16_t token = TokenAt();
                // Passing over an aux-frame token queues its frame; passing
                // over a token sized by its length byte changes the picture.
                if (token == kAuxFrame) QueueAnimCommand(kAnimCommandAuxFrame, actor_, I16(2), 0);
                // This makes Rested report a change even if a later jump lands back on the start.
                if (HasLengthByte(token)) changed_ = true;
                at_ += ScriptSize(token);
                break;
            }
            default:
                break;
        }
    }

    int Var(int b) const { return GetActorVar(actor_, b); }
    uint32_t SoundOfEntry(int entry) const { return GetActorSoundEntry(actor_, entry); }
    // The sound layer knows which sounds play.
    bool SoundRunning(int entry) const { return IsSoundRunning(static_cast<int>(SoundOfEntry(entry))) != 0; }
    void Queue(int kind, int32_t a, int32_t b = 0) const { QueueAnimCommand(kind, actor_, a, b); }

    // The result of a step that ends here.
    int Rested() const { return changed_ || at_ != start_ ? 1 : 0; }
    int JumpTo(uint32_t target) {
        at_ = target;
        return Rested();
    }
    // Jumps to the u16 at +2 when the test holds; otherwise goes on.
    int JumpIf(bool test) { return test ? JumpTo(U16(2)) : kContinue; }

    // The variable named by byte +2 is a frame number starting at 1, and entry i = value - 1 of
    // the frame table is a 16-bit target. For example, value 3 gives i = 2, which reads bytes
    // 4..5. A value of 0 gives i = -1 and is a range report. The clamp and the INT32_MAX cap keep
    // the int conversion from wrapping a far value into range.
    int ComputedJump() {
        if (frameTable_.data() == nullptr) DRISKERROR("AKOS:NO CEL GOTO OFFSET TABLE!");
        const int64_t i = int64_t{Var(U8(2))} - 1;
        const int64_t count = std::min<int64_t>(frameCount_, INT32_MAX);
        // The message names no value: one outside the range is enough.
        CheckRange("AKOS:GOTO VAR TO INVALID FRAME!", static_cast<int>(std::clamp<int64_t>(i, -1, count)), 0,
                   static_cast<int>(count - 1));
        const auto entryAt = static_cast<size_t>(2 * i);
        if (entryAt + 2 > frameTable_.size())
            DRISKERROR("Actor %d costume %d limb %d frame %d runs past AKFO", actor_,
                       static_cast<int>(record_.costume), limb_, static_cast<int>(i));
        return JumpTo(ReadLE16(&frameTable_[entryAt]));
    }

    // A jump on the talking test to the u16 at +4, else a random one of the
    // count (+3) targets from +6.
    int TalkJumpElseRandom(bool test) {
        // When the test fails, r is drawn from RandomRange(0, count - 1) and also stored in the
        // last-random global. For example, count 3 with r = 2 jumps to the u16 at +10.
        if (test) return JumpTo(U16(4));
        const int32_t r = RandomRange(0, int32_t{U8(3)} - 1);
        SetGlobalVar(kVarLastRandom, r);
        return JumpTo(U16(6 + 2 * static_cast<uint32_t>(r)));
    }

    // Negative, so that Run can tell it apart from the results 0 and 1.
    static constexpr int kContinue = -1;

    // Runs the token at the position: the step's result when it ends the
    // step, kContinue when the step goes on.
    int Execute(uint16_t token) {
        // Any cel ends the step with 1 at once, whether or not the position moved.
        if (token < kFirstControlToken) return 1;
        if (token >= kJumpIfEqual && token < kJumpIfEqual + kNumComparisons)
            return JumpIf(Compare(token - kJumpIfEqual, Var(U8(4)), I16(5)));
        if (token >= kSkipUnlessEqual && token < kSkipUnlessEqual + kNumComparisons) {
            // Only a failed comparison opens a skip; when it holds, the following tokens run. The
            // operand sits at +2 and the variable byte at +4, the reverse of the jump form.
            if (!Compare(token - kSkipUnlessEqual, Var(U8(4)), I16(2))) skipping_ = true;
            return kContinue;
        }
        switch (token) {
            // These rest where they stand. The conditional multi-cels always report a change
            // instead.
            case kRest:
            case kMultiCel:
            case kMovedMultiCel:
            case kAuxFrame:
                return Rested();
            case kConditionalMultiCel:
            case kConditionalMovedMultiCel:
                return 1;
            case kSetVar:
                SetActorVar(actor_, U8(4), I16(2));
                return kContinue;
            case kAddVar: {
                const uint8_t b = U8(4);
                SetActorVar(actor_, b, WrappingAdd(Var(b), I16(2)));
                return kContinue;
            }
            case kIncrementVar0:
                SetActorVar(actor_, 0, WrappingAdd(Var(0), 1));
                return kContinue;
            case kSound:
                // The byte indexes the actor's sound table, and the queued command carries the
                // sound number found there. The sound starts only when the queue is run.
                Queue(kAnimCommandSound, static_cast<int32_t>(SoundOfEntry(U8(2))));
                return kContinue;
            case kFirstSound:
                Queue(kAnimCommandSound, static_cast<int32_t>(SoundOfEntry(0)));
                return kContinue;
            case kVarSound:
                Queue(kAnimCommandSound, static_cast<int32_t>(SoundOfEntry(Var(U8(2)))));
                return kContinue;
            case kSoundFlag4:
                Queue(kAnimCommandSoundFlag4, static_cast<int32_t>(SoundOfEntry(U8(2))));
                return kContinue;
            case kVarSoundFlag4:
                Queue(kAnimCommandSoundFlag4, static_cast<int32_t>(SoundOfEntry(Var(U8(2)))));
                return kContinue;
            case kJumpIfVarSoundRunning:
                return JumpIf(SoundRunning(Var(U8(4))));
            case kJumpIfVarSoundStopped:
                return JumpIf(!SoundRunning(Var(U8(4))));
            case kJumpIfSoundRunning:
                return JumpIf(SoundRunning(U8(4)));
            case kJumpIfSoundStopped:
                return JumpIf(!SoundRunning(U8(4)));
            case kJump:
                return JumpTo(U16(2));
            case kJumpClearingVar: {
                const uint8_t b = U8(4);
                if (Var(b) == 0) return kContinue;
                SetActorVar(actor_, b, 0);
                return JumpTo(U16(2));
            }
            case kSetUserCondition:
                SetActorUserCondition(actor_, U8(3), Var(U8(4)) != 0);
                return kContinue;
            case kGetUserCondition:
                SetActorVar(actor_, U8(4), GetActorUserCondition(actor_, U8(3)));
                return kContinue;
            case kSetTalkCondition:
                SetActorTalkConditionFromAkos(actor_, U8(3));
                return kContinue;
            case kGetTalkCondition:
                SetActorVar(actor_, U8(4), GetActorTalkCondition(actor_, U8(3)));
                return kContinue;
            case kNop3:
            case kNop6:
            case kNop6b:
            case kNop3b:
                return kContinue;
            case kChore:
                Queue(kAnimCommandChore, U8(2));
                return kContinue;
            case kVarChore:
                Queue(kAnimCommandChore, Var(U8(2)));
                return kContinue;
            case kRandom: {
                const int32_t r = RandomRange(I16(2), I16(4));
                SetGlobalVar(kVarLastRandom, r);
                SetActorVar(actor_, U8(6), r);
                return kContinue;
            }
            case kZPlane:
                Queue(kAnimCommandZPlane, U8(2));
                return kContinue;
            case kOtherActorChore:
                // The variables at +2 and +3 give another actor and a chore. The queued command
                // starts that chore in the other actor's own facing.
                QueueAnimCommand(kAnimCommandChore, Var(U8(2)), Var(U8(3)), 0);
                return kContinue;
            case kOtherActorVar:
                // The other actor's variable is written at once, not queued, with the i16 at +4.
                SetActorVar(Var(U8(2)), U8(3), I16(4));
                return kContinue;
            case kPutNowhere:
                Queue(kAnimCommandPutNowhere, 0);
                return kContinue;
            case kOffset:
                Queue(kAnimCommandOffset, I16(2), I16(4));
                return kContinue;
            case kComputedJump:
                return ComputedJump();
            case kFlip:
                // Changes the record directly during the pass, unlike the other actor changes.
                record_.flip = U8(2);
                return kContinue;
            case kEndSkip:
                skipping_ = false;
                return kContinue;
            case kTalkie:
                Queue(kAnimCommandTalkie, U8(2));
                return kContinue;
            case kVarTalkie:
                Queue(kAnimCommandTalkie, Var(U8(2)));
                return kContinue;
            case kJumpIfTalking:
                return JumpIf(record_.talking != 0);
            case kJumpIfNotTalking:
                return JumpIf(record_.talking == 0);
            case kJumpIfSomeoneTalks:
                return JumpIf(GetGlobalVar(kVarTalkingActor) != 0);
            case kJumpIfNoOneTalks:
                return JumpIf(GetGlobalVar(kVarTalkingActor) == 0);
            case kTalkingJumpElseRandom:
                return TalkJumpElseRandom(record_.talking != 0);
            case kSilentJumpElseRandom:
                return TalkJumpElseRandom(record_.talking == 0);
            case kNoEnding:
                // DRISKERROR ends the run here, so no case falls through.
                DRISKERROR("No ending condition for actor (%d)", actor_);
            default:
                DRISKERROR("UNDEFINED AKOS TOKEN(0x%04x):Offset = 0x%08x?", token, at_);
        }
    }

    const int actor_;
    const int limb_;
    // Live reference into the actor table; every write through it is immediate.
    ActorRecord& record_;
    const std::span<const uint8_t> aksq_;
    const std::span<const uint8_t> frameTable_;
    const uint32_t frameCount_;
    const uint8_t mode_;
    // The position the step began from. Rested compares against it to decide the result.
    const uint32_t start_;
    uint32_t at_;
    // Both flags belong to one step only: a skip left open at rest is gone by the next call.
    bool changed_ = false;
    bool skipping_ = false;
};

}  // namespace

// Builds a fresh LimbStep for each call and returns its result: 1 for a changed picture, 0 for an
// unchanged rest. Every problem found along the way is a fatal report instead.
int StepLimb(int actor, int limb, std::span<const uint8_t> aksq, std::span<const uint8_t> frameTable,
             uint32_t frameCount) {
    return LimbStep(actor, limb, aksq, frameTable, frameCount).Run();
}
