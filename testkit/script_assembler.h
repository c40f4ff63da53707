// Writes script byte code for tests. Every opcode of the table can be emitted
// with its inline operands in the order and widths the code stream holds them;
// jumps name labels that are resolved when the code is finished. The
// assembler is test tooling: a misuse (unknown opcode, wrong operands, an
// undefined label, an offset out of range) throws std::invalid_argument.
//
//   ScriptAssembler a;
//   a.Label("top").PushVariable(Local(0)).PushByte(10).Less().JumpIfFalse("done")
//    .IncVariable(Local(0)).Jump("top").Label("done").EndScript();
//   Bytes code = a.Finish();
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/block_writer.h"
#include "testkit/opcode_encodings.h"

namespace testkit {

// A variable reference as the code stream holds it.
struct VarRef {
    uint16_t raw;
};
// Global variable n (0..4095; bits 12 to 15 clear).
VarRef Global(int n);
// Local variable n of the running slot (bit 14; n is the low 12 bits).
VarRef Local(int n);
// Room-local variable n (bit 15; n is the low 12 bits).
VarRef RoomLocal(int n);
// Any 16-bit pattern, e.g. 0x1000 (names no variable) or 0xC005.
VarRef RawRef(int raw);

// A jump target in a generic operand list (a plain string is a text operand).
struct Target {
    std::string label;
};

// One inline operand for the generic emitters: an integer (byte, word, count,
// double word, or a literal jump offset), a variable reference, a text, or a
// jump target.
class Arg {
public:
    enum class Kind { kInt, kRef, kText, kTarget };
    template <std::integral T>
    Arg(T v) : kind_(Kind::kInt), value_(static_cast<int64_t>(v)) {}
    Arg(VarRef r) : kind_(Kind::kRef), value_(r.raw) {}
    Arg(const char* s) : kind_(Kind::kText), text_(s) {}
    Arg(std::string s) : kind_(Kind::kText), text_(std::move(s)) {}
    Arg(std::string_view s) : kind_(Kind::kText), text_(s) {}
    Arg(Target t) : kind_(Kind::kTarget), text_(std::move(t.label)) {}

    Kind kind() const { return kind_; }
    int64_t value() const { return value_; }
    const std::string& text() const { return text_; }

private:
    Kind kind_;
    int64_t value_ = 0;
    std::string text_;
};

// Start modes of the start and chain opcodes.
inline constexpr int kStartPlain = 0;
inline constexpr int kStartRecursive = 195;
inline constexpr int kStartFreezeResistant = 199;
inline constexpr int kStartRecursiveFreezeResistant = 200;

// Opcodes without inline operands and without a sub-opcode: one method each,
// named after the opcode without its "Op" prefix.
#define BRELT_PLAIN_OPCODES(X)                                                                                 \
    X(Dup, 12) X(Not, 13) X(Equal, 14) X(NotEqual, 15) X(Greater, 16) X(Less, 17) X(LessEqual, 18)              \
    X(GreaterEqual, 19) X(Add, 20) X(Sub, 21) X(Mul, 22) X(Div, 23) X(LogicalAnd, 24) X(LogicalOr, 25)          \
    X(Pop, 26) X(InStackList, 27) X(Mod, 48) X(ShiftLeft, 49) X(ShiftRight, 50) X(Xor, 51) X(Select, 54)        \
    X(DropListAndValue, 161) X(DropValue, 167) X(InList, 173) X(DropStringAndValue, 193) X(Pick, 203)           \
    X(PickDefault, 204) X(NoOp, 211) X(BitAnd, 214) X(BitOr, 215) X(Min, 29) X(Max, 30) X(Sin, 31)             \
    X(Cos, 32) X(Sqrt, 33) X(Atan2, 34) X(AngleBetween, 35) X(Overlap, 53) X(Random, 135)                       \
    X(RandomRange, 136) X(Abs, 196) X(ResetCutscenes, 80) X(StartScriptPlain, 95) X(EndScriptAlt, 101)          \
    X(EndScript, 102) X(EndCutscene, 103) X(BeginCutscene, 104) X(FreezeScripts, 106) X(BreakHere, 108)         \
    X(StopObjectScript, 119) X(StopScript, 124) X(PushSentence, 131) X(IsScriptRunning, 139)                    \
    X(EndOverride, 150) X(SleepJiffies, 176) X(SleepSeconds, 177) X(SleepMinutes, 178)                          \
    X(ClearSentences, 179) X(StartObjectScriptRecursive, 190) X(StartScriptRecursive, 191)                      \
    X(WaitFrames, 202) X(IsObjectCodeRunning, 216) X(ActorProperty, 42) X(WalkActorToObject, 125)               \
    X(WalkActorTo, 126) X(PutActorAt, 127) X(PutActorAtObject, 128) X(FaceActor, 129) X(AnimateActor, 130)      \
    X(ClosestActorRemoved, 134) X(ActorMoving, 138) X(GetRoomOf, 140) X(GetXOf, 141) X(GetYOf, 142)             \
    X(GetFacingOf, 143) X(ActorBox, 144) X(ActorCostume, 145) X(FindActorAt, 159) X(ActorElevation, 162)        \
    X(ActorWidth, 168) X(ActorScaleX, 170) X(ActorAnimCounter, 171) X(GetActorVar, 210)                         \
    X(FindAllObjectsOfClass, 52) X(FindObjectAtClass, 82) X(ObjectX, 84) X(ObjectY, 85) X(IfClassOfIs, 109)     \
    X(SetObjectClasses, 110) X(GetState, 111) X(SetStateNoDraw, 112) X(SetOwner, 113) X(GetOwner, 114)          \
    X(PickupObject, 132) X(GetOwnedObject, 146) X(CountOwnedObjects, 147) X(NewNameOf, 151)                     \
    X(FindObjectAt, 160) X(GetVerbEntry, 163) X(DistanceBetween, 197) X(DistanceToPoint, 198)                   \
    X(DistancePoints, 199) X(DrawObjectAt, 205) X(FindAllObjects, 221) X(PanCameraTo, 120)                      \
    X(ActorFollowCamera, 121) X(SetCameraAt, 122) X(LoadRoom, 123) X(PutEgoInRoom, 133) X(SetBoxFlags, 153)     \
    X(SetBoxPath, 154) X(DrawBox, 166) X(IsActorInBox, 175) X(LoadBoxSet, 228) X(FindBoxAt, 247)                \
    X(FindPolygonAt, 252) X(StopTalking, 209) X(GetSoundVar, 73) X(GetSoundPosition, 90) X(StopSound, 117)      \
    X(IsSoundRunning, 152) X(KludgeFunction, 200) X(Kludge, 201) X(InputDialog, 207) X(GetDateTime, 208)        \
    X(CaptureImage, 86) X(DrawImage, 98) X(DrawImageInPolygon, 172) X(DrawImageAt, 206) X(StringLength, 72)     \
    X(ArrayRoomOwned, 74) X(CountFreeArrays, 100) X(ArrayScriptOwned, 226) X(StringCopy, 236)                   \
    X(StringWidth, 237) X(StringLengthB, 238) X(Substring, 239) X(StringConcat, 240) X(StringCompare, 241)      \
    X(StringWidthRange, 245) X(StringFind, 246) X(FileSize, 70) X(CloseFile, 217) X(OpenFile, 218)              \
    X(DeleteFile, 222) X(RenameFile, 223) X(SeekFile, 233) X(TellFile, 235) X(MakeDirectory, 249)

// Opcodes that read a sub-opcode (or selector) byte: one method each, taking
// the sub-opcode and that sub-opcode's inline operands.
#define BRELT_FAMILY_OPCODES(X)                                                                                \
    X(Distance, 36) X(ReadTimer, 88) X(Timer, 89) X(WaitFor, 169) X(ActorCommand, 157) X(ObjectQuery, 68)       \
    X(DrawObjectCommand, 97) X(FloodFill, 47) X(PaletteQuery, 148) X(RoomCommand, 156) X(PaletteCommand, 158)   \
    X(DrawLine, 224) X(GetPixel, 225) X(AddPolygon, 251) X(PrintLine, 180) X(PrintText, 181) X(PrintDebug, 182) \
    X(PrintSystem, 183) X(PrintActor, 184) X(PrintEgo, 185) X(SoundData, 69) X(SoundCommand, 116)               \
    X(ReadIni, 77) X(WriteIniFile, 78) X(HeapInfo, 81) X(SystemWindow, 105) X(CursorCommand, 107)               \
    X(SystemCommand, 174) X(ReadIniInt, 243) X(WriteIni, 244) X(SetWindowTitle, 250) X(CostumeCommand, 118)     \
    X(ResourceCommand, 155) X(QueueState, 242) X(ResourceSize, 248) X(ImageCommand, 28) X(ImageQuery, 41)       \
    X(VideoCommand, 45) X(VideoQuery, 46) X(SpriteQuery, 37) X(SpriteCommand, 38) X(SpriteGroupQuery, 39)       \
    X(SpriteGroupCommand, 40) X(DimArray2, 55) X(RedimArray2, 56) X(SortArray, 58) X(ArrayBounds, 99)           \
    X(ArrayCommand, 164) X(DimArray, 188) X(DimArray2Fixed, 192) X(RedimArray, 234) X(ReadFile, 219)            \
    X(WriteFile, 220)

class ScriptAssembler {
public:
    // The build decides the few encodings that differ between builds.
    explicit ScriptAssembler(BuildId build = BuildId::k99r);

    // --- Generic emitters, driven by the encoding table ---
    // An opcode without a sub-opcode, with its inline operands.
    ScriptAssembler& Emit(int opcode, std::initializer_list<Arg> operands = {});
    // A family opcode: the sub-opcode byte, then that sub-opcode's inline
    // operands. An unlisted sub-opcode is accepted (with no operands) only
    // where the family ignores it; use Byte() to write a refused one.
    ScriptAssembler& Op(int opcode, int subop, std::initializer_list<Arg> operands = {});

    // --- Core opcodes with inline operands ---
    ScriptAssembler& PushByte(int v);    // 0..255
    ScriptAssembler& PushWord(int v);    // -32768..65535 (written as its low 16 bits)
    ScriptAssembler& PushDword(int64_t v);  // any int32 or uint32 value
    ScriptAssembler& PushVariable(VarRef v);
    ScriptAssembler& PushString(std::string_view text);  // onto the string stack
    ScriptAssembler& ReadArray(VarRef array);
    ScriptAssembler& ReadArray2(VarRef array);
    ScriptAssembler& WriteArray(VarRef array);
    ScriptAssembler& WriteArray2(VarRef array);
    ScriptAssembler& IncArray(VarRef array);
    ScriptAssembler& DecArray(VarRef array);
    ScriptAssembler& WriteVariable(VarRef v);
    ScriptAssembler& IncVariable(VarRef v);
    ScriptAssembler& DecVariable(VarRef v);
    ScriptAssembler& DupN(int count);  // 0..65535
    ScriptAssembler& Jump(std::string_view label);
    ScriptAssembler& JumpIfTrue(std::string_view label);
    ScriptAssembler& JumpIfFalse(std::string_view label);
    ScriptAssembler& SkipDwords(int64_t a, int64_t b);
    ScriptAssembler& IntersectSegments(VarRef x, VarRef y);
    // Start opcodes with a mode byte (kStartPlain, kStartRecursive, ...).
    ScriptAssembler& StartScript(int mode = kStartPlain);
    ScriptAssembler& StartScriptCycle(int mode = kStartPlain);
    ScriptAssembler& ChainScript(int mode = kStartPlain);
    ScriptAssembler& ChainScriptCycle(int mode = kStartPlain);
    ScriptAssembler& StartObjectScript(int mode = kStartPlain);
    // OpBeginOverride followed by the jump to `label` that leaves the
    // overridable stretch.
    ScriptAssembler& BeginOverride(std::string_view label);
    ScriptAssembler& TalkActor(std::string_view text);
    ScriptAssembler& TalkEgo(std::string_view text);
    ScriptAssembler& ShuffleArray(VarRef array);
    ScriptAssembler& DrawShuffled(VarRef array);
    // OpWaitFor 168: while the actor moves, jump to `label` (usually back to
    // the push of the actor) and yield.
    ScriptAssembler& WaitForActor(std::string_view label);

#define BRELT_DECLARE_PLAIN(name, op) ScriptAssembler& name();
    BRELT_PLAIN_OPCODES(BRELT_DECLARE_PLAIN)
#undef BRELT_DECLARE_PLAIN
#define BRELT_DECLARE_FAMILY(name, op) ScriptAssembler& name(int subop, std::initializer_list<Arg> operands = {});
    BRELT_FAMILY_OPCODES(BRELT_DECLARE_FAMILY)
#undef BRELT_DECLARE_FAMILY

    // --- Stack helpers (sequences of push opcodes) ---
    // The shortest push of v: OpPushByte for 0..255, OpPushWord for
    // -32768..32767, else OpPushDword.
    ScriptAssembler& PushValue(int32_t v);
    // A counted list: each value with PushValue, then the count.
    ScriptAssembler& PushList(std::initializer_list<int32_t> values);
    ScriptAssembler& PushList(const std::vector<int32_t>& values);
    // A string argument taken from the string stack: the text, then -1.
    ScriptAssembler& PushStringArgument(std::string_view text);

    // --- Labels ---
    // Defines a label at the current position; defining one twice throws.
    ScriptAssembler& Label(std::string_view name);
    // The position of a defined label.
    size_t LabelOffset(std::string_view name) const;
    // The current position: the number of bytes emitted so far.
    size_t Here() const { return code_.size(); }

    // --- Raw bytes, for malformed code and unlisted sub-opcodes ---
    ScriptAssembler& Byte(int v);     // -128..255
    ScriptAssembler& Word(int v);     // -32768..65535
    ScriptAssembler& Dword(int64_t v);
    ScriptAssembler& Ref(VarRef v);
    ScriptAssembler& Text(std::string_view text);  // the bytes and a 0 byte
    ScriptAssembler& Offset(std::string_view label);  // a jump offset word to the label

    // --- Text form ---
    // Appends a program written one instruction per line:
    //   name:                       a label
    //   OpPushByte 5                opcode name ("Op" may be left out), then operands
    //   OpSpriteCommand 57          family opcodes: the sub-opcode first
    //   OpPrintText 75 "hi\n"       texts in double quotes (\n \t \" \\ \xHH)
    //   OpPushVariable L3           G12 global, L3 local, R4 room-local, #0x1000 raw
    //   OpJump top                  a label or a literal offset
    //   .byte 38 200                raw bytes (also .word, .dword)
    // "; " starts a comment. Errors name the line number.
    ScriptAssembler& Assemble(std::string_view source);

    // The finished code with every jump offset filled in. Throws when a label
    // is used but not defined or an offset does not fit in 16 bits. The
    // assembler stays usable: more code may be added and Finish called again.
    Bytes Finish() const;

private:
    void Operands(std::string_view layout, std::initializer_list<Arg> operands, std::string_view what);
    void Operand(OperandKind kind, const Arg& arg, std::string_view what);
    void JumpTo(std::string_view label);

    BuildId build_;
    Bytes code_;
    std::map<std::string, size_t, std::less<>> labels_;
    struct Fixup {
        size_t at;  // position of the offset word
        std::string label;
    };
    std::vector<Fixup> fixups_;
};

}  // namespace testkit
