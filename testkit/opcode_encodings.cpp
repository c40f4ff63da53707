/*
 * Describes every opcode of the script bytecode: its value, its name, its inline operands as a
 * layout string of letters, and for opcode families the list of sub-opcodes and a policy for
 * sub-opcodes that are not listed. The entries are constant data built with Plain and Family. An
 * index from opcode value to entry is built on first use and refuses an opcode listed twice.
 * Lookups go by value or by name, and opcode 105 resolves to a separate entry for the k90r build.
 * Layout strings become operand kinds and minimum byte sizes, and a separate list names the
 * illegal opcodes.
 */
#include "testkit/opcode_encodings.h"

#include <array>
#include <stdexcept>
#include <string>

namespace testkit {
namespace {

using S = SubopEncoding;

// Sub-opcodes without inline operands, listed by value.
#define SUBOPS(name, ...) constexpr S name[] = {__VA_ARGS__}

// Math, scripts and timers.
SUBOPS(kDistance, {28, ""}, {29, ""});
SUBOPS(kReadTimer, {10, ""});
// Opcode 89 pairs this single entry with the fatal policy, so 158 is the only sub-opcode its
// family lists.
SUBOPS(kTimer, {158, ""});
// 168 waits for an actor and jumps back by the word while it moves.
SUBOPS(kWaitFor, {168, "j"}, {169, ""}, {170, ""}, {171, ""});

// Actors.
SUBOPS(kActorCommand, {197, ""}, {65, ""}, {64, ""}, {67, ""}, {76, ""}, {77, ""}, {78, ""}, {79, ""},
       {80, ""}, {81, ""}, {82, ""}, {63, ""}, {83, ""}, {217, ""}, {84, ""}, {85, ""}, {86, ""}, {87, ""},
       {88, ""}, {89, ""}, {91, ""}, {92, ""}, {93, ""}, {94, ""}, {95, ""}, {96, ""}, {97, ""}, {98, ""},
       {99, ""}, {156, ""}, {198, ""}, {215, ""}, {216, ""}, {218, ""}, {219, ""}, {21, ""}, {24, ""},
       {68, ""}, {43, ""}, {225, ""});

// Objects.
SUBOPS(kObjectQuery, {57, ""}, {38, ""}, {39, ""}, {32, ""}, {33, ""}, {36, ""}, {52, ""}, {139, ""});
// The same sub-opcode value means nothing across sets: 57, 63 and 65 appear here and in several
// other families, and each family's span is searched on its own.
SUBOPS(kDrawObjectCommand, {62, ""}, {63, ""}, {65, ""});

// Rooms, palettes and drawing.
SUBOPS(kFloodFill, {57, ""}, {67, ""}, {65, ""}, {66, ""}, {54, ""}, {255, ""});
// These lists are not in ascending order. FindSubop scans each one linearly, so the order changes
// only how a caller walking the span sees them, not which entry a value finds.
SUBOPS(kPaletteCommand, {57, ""}, {63, ""}, {66, ""}, {70, ""}, {86, ""}, {175, ""}, {217, ""}, {255, ""});
SUBOPS(kPaletteQuery, {45, ""}, {217, ""}, {52, ""}, {66, ""}, {132, ""});
// Opcode 156 uses this set with the ignored policy.
SUBOPS(kRoomCommand, {172, ""}, {174, ""}, {175, ""}, {179, ""}, {182, ""}, {213, ""}, {236, ""}, {220, ""},
       {181, ""}, {180, ""}, {221, ""}, {234, ""}, {186, ""}, {187, ""});
// Opcode 224 is the only opcode in the table with kAnyValue, so this is the only set that is used
// under that policy.
SUBOPS(kDrawLine, {55, ""}, {63, ""});
// Used by opcode 225 with the ignored policy.
SUBOPS(kGetPixel, {218, ""}, {219, ""});
// Used by opcode 251 with the ignored policy.
SUBOPS(kAddPolygon, {246, ""}, {248, ""}, {247, ""});

// Print: 75 prints the text that follows in the code, 194 expands the format
// string that follows in the code.
SUBOPS(kPrint, {254, ""}, {65, ""}, {66, ""}, {249, ""}, {67, ""}, {69, ""}, {71, ""}, {72, ""}, {74, ""},
       {73, ""}, {255, ""}, {75, "s"}, {194, "s"}, {225, ""});

// Sound.
SUBOPS(kSoundData, {232, ""}, {27, ""}, {217, ""});
// Used by opcode 116 with the ignored policy. 232 and 217 also appear in kSoundData, which is a
// separate family.
SUBOPS(kSoundCommand, {232, ""}, {231, ""}, {230, ""}, {245, ""}, {164, ""}, {9, ""}, {56, ""}, {224, ""},
       {255, ""}, {25, ""}, {23, ""}, {49, ""});

// Cursor, system windows, settings and system.
SUBOPS(kCursorCommand, {144, ""}, {145, ""}, {146, ""}, {147, ""}, {148, ""}, {149, ""}, {150, ""}, {151, ""},
       {19, ""}, {20, ""}, {153, ""}, {156, ""}, {157, ""});
// Opcode 105 uses this set with the fatal policy for every build except k90r, which FindOpcode
// sends to kSystemWindowOf90r instead.
SUBOPS(kSystemWindow, {57, ""}, {63, ""}, {65, ""}, {44, ""}, {58, ""}, {59, ""}, {54, ""}, {40, ""}, {32, ""},
       {33, ""}, {243, ""}, {217, ""}, {255, ""});
// brelt90r carries an older system-window opcode with its own set.
SUBOPS(kSystemWindow90r, {57, ""}, {58, ""}, {59, ""}, {60, ""}, {61, ""}, {217, ""});
// Used by opcode 174 with the ignored policy.
SUBOPS(kSystemCommand, {22, ""}, {26, ""}, {158, ""}, {252, ""}, {160, ""}, {244, ""}, {251, ""});
// Used by opcode 250, whose only listed sub-opcode is 243.
SUBOPS(kSetWindowTitle, {243, ""});
// Used by opcode 81 with the ignored policy.
SUBOPS(kHeapInfo, {11, ""}, {12, ""});
// Shared by four opcodes: the read forms 77 and 243 take it with the fatal policy, and the write
// forms 78 and 244 take it with the ignored policy.
SUBOPS(kIniIntOrString, {6, ""}, {7, ""});

// Resources.
SUBOPS(kResourceCommand, {100, ""}, {101, ""}, {102, ""}, {103, ""}, {201, ""}, {104, ""}, {105, ""}, {106, ""},
       {107, ""}, {192, ""}, {108, ""}, {109, ""}, {110, ""}, {111, ""}, {202, ""}, {112, ""}, {113, ""},
       {114, ""}, {115, ""}, {159, ""}, {116, ""}, {117, ""}, {118, ""}, {119, ""}, {233, ""}, {235, ""},
       {120, ""}, {121, ""}, {122, ""}, {123, ""}, {203, ""});
// Used by opcode 242 with the fatal policy.
SUBOPS(kQueueState, {18, ""}, {226, ""}, {227, ""}, {228, ""}, {229, ""});
// Used by opcode 248 with the ignored policy.
SUBOPS(kResourceSize, {13, ""}, {14, ""}, {15, ""}, {16, ""}, {17, ""});
// Used by opcode 118 with the fatal policy.
SUBOPS(kCostumeCommand, {57, ""}, {49, ""}, {255, ""});

// Images and video.
SUBOPS(kImageCommand, {57, ""}, {56, ""}, {48, ""}, {51, ""}, {49, ""}, {50, ""}, {249, ""}, {131, ""},
       {217, ""}, {133, ""}, {134, ""}, {135, ""}, {136, ""}, {47, ""}, {67, ""}, {65, ""}, {154, ""}, {52, ""},
       {54, ""}, {246, ""}, {32, ""}, {33, ""}, {53, ""}, {92, ""}, {98, ""}, {62, ""}, {86, ""}, {137, ""},
       {46, ""}, {255, ""});
// Used by opcode 41 with the fatal policy. The image command set under opcode 28 takes the ignored
// policy instead.
SUBOPS(kImageQuery, {30, ""}, {31, ""}, {32, ""}, {33, ""}, {36, ""}, {45, ""}, {66, ""}, {130, ""}, {139, ""});
// Used by opcode 45 with the fatal policy.
SUBOPS(kVideoCommand, {57, ""}, {49, ""}, {165, ""}, {54, ""}, {63, ""}, {255, ""});
// Used by opcode 46 with the fatal policy.
SUBOPS(kVideoQuery, {32, ""}, {33, ""}, {36, ""}, {52, ""}, {63, ""}, {139, ""});

// Sprites and sprite groups.
SUBOPS(kSpriteCommand, {57, ""}, {34, ""}, {35, ""}, {77, ""}, {37, ""}, {42, ""}, {43, ""}, {44, ""},
       {52, ""}, {53, ""}, {62, ""}, {63, ""}, {65, ""}, {68, ""}, {82, ""}, {86, ""}, {92, ""}, {97, ""},
       {98, ""}, {124, ""}, {140, ""}, {198, ""}, {125, ""}, {217, ""}, {158, ""}, {255, ""});
// Used by opcode 37 with the fatal policy. Many values also appear in kSpriteCommand, but the two
// families are looked up separately.
SUBOPS(kSpriteQuery, {30, ""}, {31, ""}, {32, ""}, {33, ""}, {34, ""}, {35, ""}, {36, ""}, {37, ""}, {38, ""},
       {39, ""}, {42, ""}, {43, ""}, {52, ""}, {62, ""}, {63, ""}, {68, ""}, {82, ""}, {86, ""}, {92, ""},
       {97, ""}, {98, ""}, {124, ""}, {140, ""}, {198, ""}, {125, ""}, {139, ""}, {45, ""});
// Used by opcode 40 with the fatal policy.
SUBOPS(kSpriteGroupCommand, {57, ""}, {37, ""}, {42, ""}, {43, ""}, {44, ""}, {63, ""}, {65, ""}, {67, ""},
       {93, ""}, {217, ""}, {255, ""});
// Used by opcode 39 with the fatal policy.
SUBOPS(kSpriteGroupQuery, {8, ""}, {30, ""}, {31, ""}, {42, ""}, {43, ""}, {63, ""}, {139, ""});

// Arrays: the selector byte comes first, the array references follow it.
SUBOPS(kDimArray, {2, "r"}, {3, "r"}, {4, "r"}, {5, "r"}, {6, "r"}, {7, "r"}, {204, "r"});
// This is kDimArray without selector 204. Opcodes 55 and 192 both use it.
SUBOPS(kDimArray2, {2, "r"}, {3, "r"}, {4, "r"}, {5, "r"}, {6, "r"}, {7, "r"});
// Shared by opcodes 56 and 234, both with the fatal policy.
SUBOPS(kRedimArray, {4, "r"}, {5, "r"}, {6, "r"});
// Opcode 58 lists a single sub-opcode, 129, so with the fatal policy any other selector is
// refused.
SUBOPS(kSortArray, {129, "r"});
// Selector 0 and selectors above 7 read no reference.
SUBOPS(kArrayBounds, {1, "r"}, {2, "r"}, {3, "r"}, {4, "r"}, {5, "r"}, {6, "r"}, {7, "r"});
// The number of letters gives the number of operands. For example, 138 carries three variable
// references, so LayoutMinimumSize("rrr") is 6, while 206 and 207 carry none.
SUBOPS(kArrayCommand, {7, "r"}, {126, "r"}, {127, "rr"}, {128, "r"}, {138, "rrr"}, {194, "r"}, {206, ""},
       {207, ""}, {208, "r"}, {212, "r"});

// Files: the width selector; the byte-array form carries one further byte
// that the interpreter steps over.
SUBOPS(kFileWidth, {4, ""}, {5, ""}, {6, ""}, {8, "b"});

#undef SUBOPS

// These are short aliases so the table rows below stay readable. Each one names one SubopPolicy
// value.
constexpr SubopPolicy kNo = SubopPolicy::kNone;
constexpr SubopPolicy kFatal = SubopPolicy::kUnknownFatal;
constexpr SubopPolicy kIgnored = SubopPolicy::kUnknownIgnored;
constexpr SubopPolicy kAny = SubopPolicy::kAnyValue;

// Builds an opcode entry without sub-opcodes. Its policy is kNone and its span is empty, so
// FindSubop on it always returns null.
constexpr OpcodeEncoding Plain(uint8_t op, std::string_view name, std::string_view operands = "") {
    return OpcodeEncoding{op, name, operands, kNo, {}};
}
// Builds a family entry. N is deduced from the array reference, so the span covers the whole
// SUBOPS list. A family carries no operand layout of its own; its operands come from the chosen
// sub-opcode.
template <size_t N>
constexpr OpcodeEncoding Family(uint8_t op, std::string_view name, SubopPolicy policy, const S (&subops)[N]) {
    return OpcodeEncoding{op, name, "", policy, std::span<const S>(subops, N)};
}

// IsIllegalOpcode and IllegalOpcodes both read this list. It is kept apart from kTable and is not
// compared with it here.
constexpr uint8_t kIllegal[] = {5,   6,   8,   9,   59,  60,  61,  62,  63,  64,  65, 66,
                                137, 165, 194, 195, 229, 230, 231, 232, 253, 254, 255};

// Every legal opcode, by family.
const OpcodeEncoding kTable[] = {
    // Core.
    Plain(0, "OpPushByte", "b"),
    Plain(1, "OpPushWord", "w"),
    Plain(2, "OpPushDword", "d"),
    Plain(3, "OpPushVariable", "r"),
    Plain(4, "OpPushString", "s"),
    Plain(7, "OpReadArray", "r"),
    Plain(10, "OpDupN", "c"),
    Plain(11, "OpReadArray2", "r"),
    Plain(12, "OpDup"),
    Plain(13, "OpNot"),
    Plain(14, "OpEqual"),
    Plain(15, "OpNotEqual"),
    Plain(16, "OpGreater"),
    Plain(17, "OpLess"),
    Plain(18, "OpLessEqual"),
    Plain(19, "OpGreaterEqual"),
    Plain(20, "OpAdd"),
    Plain(21, "OpSub"),
    Plain(22, "OpMul"),
    Plain(23, "OpDiv"),
    Plain(24, "OpLogicalAnd"),
    Plain(25, "OpLogicalOr"),
    Plain(26, "OpPop"),
    Plain(27, "OpInStackList"),
    Plain(48, "OpMod"),
    Plain(49, "OpShiftLeft"),
    Plain(50, "OpShiftRight"),
    Plain(51, "OpXor"),
    Plain(54, "OpSelect"),
    Plain(67, "OpWriteVariable", "r"),
    Plain(71, "OpWriteArray", "r"),
    Plain(75, "OpWriteArray2", "r"),
    Plain(76, "OpSkipDwords", "dd"),
    Plain(79, "OpIncVariable", "r"),
    Plain(83, "OpIncArray", "r"),
    Plain(87, "OpDecVariable", "r"),
    Plain(91, "OpDecArray", "r"),
    Plain(92, "OpJumpIfTrue", "j"),
    Plain(93, "OpJumpIfFalse", "j"),
    Plain(115, "OpJump", "j"),
    Plain(161, "OpDropListAndValue"),
    Plain(167, "OpDropValue"),
    Plain(173, "OpInList"),
    Plain(193, "OpDropStringAndValue"),
    Plain(203, "OpPick"),
    Plain(204, "OpPickDefault"),
    Plain(211, "OpNoOp"),
    Plain(214, "OpBitAnd"),
    Plain(215, "OpBitOr"),
    // Math.
    Plain(29, "OpMin"),
    Plain(30, "OpMax"),
    Plain(31, "OpSin"),
    Plain(32, "OpCos"),
    Plain(33, "OpSqrt"),
    Plain(34, "OpAtan2"),
    Plain(35, "OpAngleBetween"),
    Family(36, "OpDistance", kFatal, kDistance),
    Plain(53, "OpOverlap"),
    Plain(57, "OpIntersectSegments", "rr"),
    Plain(135, "OpRandom"),
    Plain(136, "OpRandomRange"),
    Plain(196, "OpAbs"),
    // Scripts, cutscenes, sentences and timers. The byte of the start
    // opcodes is the start mode (195 recursive, 199 freeze-resistant, 200 both).
    Plain(43, "OpStartScriptCycle", "b"),
    Plain(44, "OpChainScriptCycle", "b"),
    Plain(80, "OpResetCutscenes"),
    Family(88, "OpReadTimer", kIgnored, kReadTimer),
    Family(89, "OpTimer", kFatal, kTimer),
    Plain(94, "OpStartScript", "b"),
    Plain(95, "OpStartScriptPlain"),
    Plain(96, "OpStartObjectScript", "b"),
    Plain(101, "OpEndScriptAlt"),
    Plain(102, "OpEndScript"),
    Plain(103, "OpEndCutscene"),
    Plain(104, "OpBeginCutscene"),
    Plain(106, "OpFreezeScripts"),
    Plain(108, "OpBreakHere"),
    Plain(119, "OpStopObjectScript"),
    Plain(124, "OpStopScript"),
    Plain(131, "OpPushSentence"),
    Plain(139, "OpIsScriptRunning"),
    Plain(149, "OpBeginOverride", "o"),
    Plain(150, "OpEndOverride"),
    Family(169, "OpWaitFor", kIgnored, kWaitFor),
    Plain(176, "OpSleepJiffies"),
    Plain(177, "OpSleepSeconds"),
    Plain(178, "OpSleepMinutes"),
    Plain(179, "OpClearSentences"),
    Plain(189, "OpEndScriptAlt"),
    Plain(190, "OpStartObjectScriptRecursive"),
    Plain(191, "OpStartScriptRecursive"),
    Plain(202, "OpWaitFrames"),
    Plain(213, "OpChainScript", "b"),
    Plain(216, "OpIsObjectCodeRunning"),
    // Actors.
    Plain(42, "OpActorProperty"),
    Plain(125, "OpWalkActorToObject"),
    Plain(126, "OpWalkActorTo"),
    Plain(127, "OpPutActorAt"),
    Plain(128, "OpPutActorAtObject"),
    Plain(129, "OpFaceActor"),
    Plain(130, "OpAnimateActor"),
    Plain(134, "OpClosestActorRemoved"),
    Plain(138, "OpActorMoving"),
    Plain(140, "OpGetRoomOf"),
    Plain(141, "OpGetXOf"),
    Plain(142, "OpGetYOf"),
    Plain(143, "OpGetFacingOf"),
    Plain(144, "OpActorBox"),
    Plain(145, "OpActorCostume"),
    Family(157, "OpActorCommand", kIgnored, kActorCommand),
    Plain(159, "OpFindActorAt"),
    Plain(162, "OpActorElevation"),
    Plain(168, "OpActorWidth"),
    Plain(170, "OpActorScaleX"),
    Plain(171, "OpActorAnimCounter"),
    Plain(210, "OpGetActorVar"),
    // Objects, verbs and classes.
    Plain(52, "OpFindAllObjectsOfClass"),
    Family(68, "OpObjectQuery", kFatal, kObjectQuery),
    Plain(82, "OpFindObjectAtClass"),
    Plain(84, "OpObjectX"),
    Plain(85, "OpObjectY"),
    Family(97, "OpDrawObjectCommand", kFatal, kDrawObjectCommand),
    Plain(109, "OpIfClassOfIs"),
    Plain(110, "OpSetObjectClasses"),
    Plain(111, "OpGetState"),
    Plain(112, "OpSetStateNoDraw"),
    Plain(113, "OpSetOwner"),
    Plain(114, "OpGetOwner"),
    Plain(132, "OpPickupObject"),
    Plain(146, "OpGetOwnedObject"),
    Plain(147, "OpCountOwnedObjects"),
    Plain(151, "OpNewNameOf"),
    Plain(160, "OpFindObjectAt"),
    Plain(163, "OpGetVerbEntry"),
    Plain(197, "OpDistanceBetween"),
    Plain(198, "OpDistanceToPoint"),
    Plain(199, "OpDistancePoints"),
    Plain(205, "OpDrawObjectAt"),
    Plain(221, "OpFindAllObjects"),
    // Rooms, camera, boxes, polygons, palettes and drawing.
    Family(47, "OpFloodFill", kFatal, kFloodFill),
    Plain(120, "OpPanCameraTo"),
    Plain(121, "OpActorFollowCamera"),
    Plain(122, "OpSetCameraAt"),
    Plain(123, "OpLoadRoom"),
    Plain(133, "OpPutEgoInRoom"),
    Family(148, "OpPaletteQuery", kFatal, kPaletteQuery),
    Plain(153, "OpSetBoxFlags"),
    Plain(154, "OpSetBoxPath"),
    Family(156, "OpRoomCommand", kIgnored, kRoomCommand),
    Family(158, "OpPaletteCommand", kFatal, kPaletteCommand),
    Plain(166, "OpDrawBox"),
    Plain(175, "OpIsActorInBox"),
    Family(224, "OpDrawLine", kAny, kDrawLine),
    Family(225, "OpGetPixel", kIgnored, kGetPixel),
    Plain(228, "OpLoadBoxSet"),
    Plain(247, "OpFindBoxAt"),
    Family(251, "OpAddPolygon", kIgnored, kAddPolygon),
    Plain(252, "OpFindPolygonAt"),
    // Print and talk; the talk opcodes are followed by their text.
    Family(180, "OpPrintLine", kIgnored, kPrint),
    Family(181, "OpPrintText", kIgnored, kPrint),
    Family(182, "OpPrintDebug", kIgnored, kPrint),
    Family(183, "OpPrintSystem", kIgnored, kPrint),
    Family(184, "OpPrintActor", kIgnored, kPrint),
    Family(185, "OpPrintEgo", kIgnored, kPrint),
    Plain(186, "OpTalkActor", "s"),
    Plain(187, "OpTalkEgo", "s"),
    Plain(209, "OpStopTalking"),
    // Sound.
    Family(69, "OpSoundData", kIgnored, kSoundData),
    Plain(73, "OpGetSoundVar"),
    Plain(90, "OpGetSoundPosition"),
    Family(116, "OpSoundCommand", kIgnored, kSoundCommand),
    Plain(117, "OpStopSound"),
    Plain(152, "OpIsSoundRunning"),
    // Cursor, system windows, settings, system and kludge commands.
    Family(77, "OpReadIni", kFatal, kIniIntOrString),
    Family(78, "OpWriteIniFile", kIgnored, kIniIntOrString),
    Family(81, "OpHeapInfo", kIgnored, kHeapInfo),
    Family(105, "OpSystemWindow", kFatal, kSystemWindow),
    Family(107, "OpCursorCommand", kIgnored, kCursorCommand),
    Family(174, "OpSystemCommand", kIgnored, kSystemCommand),
    Plain(200, "OpKludgeFunction"),
    Plain(201, "OpKludge"),
    Plain(207, "OpInputDialog"),
    Plain(208, "OpGetDateTime"),
    Family(243, "OpReadIniInt", kFatal, kIniIntOrString),
    Family(244, "OpWriteIni", kIgnored, kIniIntOrString),
    Family(250, "OpSetWindowTitle", kIgnored, kSetWindowTitle),
    // Resources.
    Family(118, "OpCostumeCommand", kFatal, kCostumeCommand),
    Family(155, "OpResourceCommand", kIgnored, kResourceCommand),
    Family(242, "OpQueueState", kFatal, kQueueState),
    Family(248, "OpResourceSize", kIgnored, kResourceSize),
    // Images and video.
    Family(28, "OpImageCommand", kIgnored, kImageCommand),
    Family(41, "OpImageQuery", kFatal, kImageQuery),
    Family(45, "OpVideoCommand", kFatal, kVideoCommand),
    Family(46, "OpVideoQuery", kFatal, kVideoQuery),
    Plain(86, "OpCaptureImage"),
    Plain(98, "OpDrawImage"),
    Plain(172, "OpDrawImageInPolygon"),
    Plain(206, "OpDrawImageAt"),
    // Sprites and sprite groups.
    Family(37, "OpSpriteQuery", kFatal, kSpriteQuery),
    Family(38, "OpSpriteCommand", kFatal, kSpriteCommand),
    Family(39, "OpSpriteGroupQuery", kFatal, kSpriteGroupQuery),
    Family(40, "OpSpriteGroupCommand", kFatal, kSpriteGroupCommand),
    // Arrays and strings; the array reference follows the selector byte.
    Family(55, "OpDimArray2", kFatal, kDimArray2),
    Family(56, "OpRedimArray2", kFatal, kRedimArray),
    Family(58, "OpSortArray", kFatal, kSortArray),
    Plain(72, "OpStringLength"),
    Plain(74, "OpArrayRoomOwned"),
    Family(99, "OpArrayBounds", kIgnored, kArrayBounds),
    Plain(100, "OpCountFreeArrays"),
    Family(164, "OpArrayCommand", kIgnored, kArrayCommand),
    Family(188, "OpDimArray", kFatal, kDimArray),
    Family(192, "OpDimArray2Fixed", kFatal, kDimArray2),
    Plain(212, "OpShuffleArray", "r"),
    Plain(226, "OpArrayScriptOwned"),
    Plain(227, "OpDrawShuffled", "r"),
    Family(234, "OpRedimArray", kFatal, kRedimArray),
    Plain(236, "OpStringCopy"),
    Plain(237, "OpStringWidth"),
    Plain(238, "OpStringLengthB"),
    Plain(239, "OpSubstring"),
    Plain(240, "OpStringConcat"),
    Plain(241, "OpStringCompare"),
    Plain(245, "OpStringWidthRange"),
    Plain(246, "OpStringFind"),
    // Files.
    Plain(70, "OpFileSize"),
    Plain(217, "OpCloseFile"),
    Plain(218, "OpOpenFile"),
    Family(219, "OpReadFile", kFatal, kFileWidth),
    Family(220, "OpWriteFile", kFatal, kFileWidth),
    Plain(222, "OpDeleteFile"),
    Plain(223, "OpRenameFile"),
    Plain(233, "OpSeekFile"),
    Plain(235, "OpTellFile"),
    Plain(249, "OpMakeDirectory"),
};

// brelt90r's system-window opcode; what it does with an unlisted sub-opcode
// is not known, so the assembler refuses one like a fatal family.
const OpcodeEncoding kSystemWindowOf90r = Family(105, "OpSystemWindow", kFatal, kSystemWindow90r);
// FindOpcode special-cases only the opcode listed here, so the two must be changed together.
constexpr uint8_t kDifferingByBuild[] = {105};

// Maps each byte value to its kTable entry, or to null when that value is not in the table.
struct Index {
    // The braces value-initialise all 256 pointers to null, which is what marks a value as
    // unlisted.
    std::array<const OpcodeEncoding*, 256> byOpcode{};
    Index() {
        for (const OpcodeEncoding& e : kTable) {
            // Only opcode values are checked for duplicates. Names may repeat: 101 and 189 are
            // both OpEndScriptAlt.
            if (byOpcode[e.opcode] != nullptr) throw std::logic_error("opcode listed twice: " + std::to_string(e.opcode));
            byOpcode[e.opcode] = &e;
        }
    }
};

// The function-local static is built on the first lookup. If the constructor throws on a
// duplicate, the exception reaches that lookup and the language retries the construction on the
// next call.
const Index& TheIndex() {
    static const Index index;
    return index;
}

}  // namespace

// Turns each letter into one operand kind, in order. An empty layout gives an empty vector, and
// any other letter throws invalid_argument naming it.
std::vector<OperandKind> ParseLayout(std::string_view layout) {
    std::vector<OperandKind> kinds;
    for (char c : layout) {
        switch (c) {
            case 'b': kinds.push_back(OperandKind::kByte); break;
            case 'w': kinds.push_back(OperandKind::kWord); break;
            case 'c': kinds.push_back(OperandKind::kCount); break;
            case 'r': kinds.push_back(OperandKind::kVarRef); break;
            case 'd': kinds.push_back(OperandKind::kDword); break;
            case 's': kinds.push_back(OperandKind::kString); break;
            case 'j': kinds.push_back(OperandKind::kJump); break;
            case 'o': kinds.push_back(OperandKind::kOverrideJump); break;
            default: throw std::invalid_argument(std::string("unknown operand letter '") + c + "'");
        }
    }
    return kinds;
}

// Adds the least number of bytes each operand can take: 1 for a byte or string, 4 for a dword, 3
// for an override jump, and 2 for word, count, variable reference or jump. For example, "dd" gives
// 8, "o" gives 3 and "s" gives 1. Unknown letters throw from ParseLayout.
int LayoutMinimumSize(std::string_view layout) {
    int size = 0;
    for (OperandKind k : ParseLayout(layout)) {
        switch (k) {
            case OperandKind::kByte: size += 1; break;
            case OperandKind::kString: size += 1; break;
            case OperandKind::kDword: size += 4; break;
            case OperandKind::kOverrideJump: size += 3; break;
            default: size += 2; break;
        }
    }
    return size;
}

// Linear search returning the first entry with that value, or null when the value is unlisted. The
// caller applies the family's policy to a null result.
const SubopEncoding* OpcodeEncoding::FindSubop(int subop) const {
    for (const SubopEncoding& s : subops) {
        if (s.subop == subop) return &s;
    }
    return nullptr;
}

// Values outside 0..255 give null before the index is touched. Illegal and unlisted values give
// null through the index's empty slots.
const OpcodeEncoding* FindOpcode(int opcode, BuildId build) {
    if (opcode < 0 || opcode > 255) return nullptr;
    // The k90r build replaces the whole opcode-105 entry, so its sub-opcode set and policy both
    // come from kSystemWindowOf90r.
    if (opcode == 105 && build == BuildId::k90r) return &kSystemWindowOf90r;
    return TheIndex().byOpcode[opcode];
}

// Scans every value from 0 to 255 through the build-aware lookup, so the lowest opcode with a
// matching name wins. For example, "EndScriptAlt" finds 101, never 189, and under k90r
// "OpSystemWindow" finds the k90r entry.
const OpcodeEncoding* FindOpcode(std::string_view name, BuildId build) {
    for (int op = 0; op < 256; ++op) {
        const OpcodeEncoding* e = FindOpcode(op, build);
        if (e == nullptr) continue;
        // A name also matches without its first two characters. For "PushByte", "OpPushByte" has
        // length 10 = 8 + 2 and substr(2) equals "PushByte", so it matches. Every name in the
        // table starts with "Op".
        if (e->name == name || (e->name.size() == name.size() + 2 && e->name.substr(2) == name)) return e;
    }
    return nullptr;
}

// Returns a view of the static list, so the span stays valid for the whole program.
std::span<const uint8_t> IllegalOpcodes() { return kIllegal; }

// Linear scan of the 23 listed values. Any value not listed, including one outside 0..255, gives
// false.
bool IsIllegalOpcode(int opcode) {
    for (uint8_t op : kIllegal) {
        if (op == opcode) return true;
    }
    return false;
}

// Lists only 105, matching the special case in FindOpcode.
std::span<const uint8_t> OpcodesDifferingByBuild() { return kDifferingByBuild; }

}  // namespace testkit
