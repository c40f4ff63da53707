// The opcode list: every opcode byte with its name and the handler that its
// table entry holds, grouped by family. Everything that needs an opcode's
// number takes it from here: the opcode table and each family's
// registration (through BRELT_OPCODE_ENTRY, opcode_table.h), the run loop's
// inline table and the kOp* constants.
//
// Each family list is a macro taking X(number, name, handler). The handler
// differs from the name where two opcodes share one handler; a family swaps
// in OpNotBuilt at registration for an opcode that its build lacks.
#pragma once

#include <array>
#include <cstdint>

// Core family, 49 entries. Every handler is defined in ops_core.cpp, and ops_core.h expands this
// list with BRELT_OPCODE_ENTRY into kCoreOpcodes. No two entries here share a handler. The bytes
// are not contiguous: gaps such as 5, 6, 8 and 9 belong to no family and so are among the illegal
// bytes that IsIllegalOpcodeByte reports.
#define BRELT_CORE_OPCODES(X)                          \
    X(0, OpPushByte, OpPushByte)                       \
    X(1, OpPushWord, OpPushWord)                       \
    X(2, OpPushDword, OpPushDword)                     \
    X(3, OpPushVariable, OpPushVariable)               \
    X(4, OpPushString, OpPushString)                   \
    X(7, OpReadArray, OpReadArray)                     \
    X(10, OpDupN, OpDupN)                              \
    X(11, OpReadArray2, OpReadArray2)                  \
    X(12, OpDup, OpDup)                                \
    X(13, OpNot, OpNot)                                \
    X(14, OpEqual, OpEqual)                            \
    X(15, OpNotEqual, OpNotEqual)                      \
    X(16, OpGreater, OpGreater)                        \
    X(17, OpLess, OpLess)                              \
    X(18, OpLessEqual, OpLessEqual)                    \
    X(19, OpGreaterEqual, OpGreaterEqual)              \
    X(20, OpAdd, OpAdd)                                \
    X(21, OpSub, OpSub)                                \
    X(22, OpMul, OpMul)                                \
    X(23, OpDiv, OpDiv)                                \
    X(24, OpLogicalAnd, OpLogicalAnd)                  \
    X(25, OpLogicalOr, OpLogicalOr)                    \
    X(26, OpPop, OpPop)                                \
    X(27, OpInStackList, OpInStackList)                \
    X(48, OpMod, OpMod)                                \
    X(49, OpShiftLeft, OpShiftLeft)                    \
    X(50, OpShiftRight, OpShiftRight)                  \
    X(51, OpXor, OpXor)                                \
    X(54, OpSelect, OpSelect)                          \
    X(67, OpWriteVariable, OpWriteVariable)            \
    X(71, OpWriteArray, OpWriteArray)                  \
    X(75, OpWriteArray2, OpWriteArray2)                \
    X(76, OpSkipDwords, OpSkipDwords)                  \
    X(79, OpIncVariable, OpIncVariable)                \
    X(83, OpIncArray, OpIncArray)                      \
    X(87, OpDecVariable, OpDecVariable)                \
    X(91, OpDecArray, OpDecArray)                      \
    X(92, OpJumpIfTrue, OpJumpIfTrue)                  \
    X(93, OpJumpIfFalse, OpJumpIfFalse)                \
    X(115, OpJump, OpJump)                             \
    X(161, OpDropListAndValue, OpDropListAndValue)     \
    X(167, OpDropValue, OpDropValue)                   \
    X(173, OpInList, OpInList)                         \
    X(193, OpDropStringAndValue, OpDropStringAndValue) \
    X(203, OpPick, OpPick)                             \
    X(204, OpPickDefault, OpPickDefault)               \
    X(211, OpNoOp, OpNoOp)                             \
    X(214, OpBitAnd, OpBitAnd)                         \
    X(215, OpBitOr, OpBitOr)

// Math family, thirteen entries, each handler carrying the opcode's own name. The run 29 to 36 is
// contiguous, while OpOverlap (53), OpIntersectSegments (57), the two random opcodes (135, 136)
// and OpAbs (196) sit among other families' bytes. Each still gets its constant, such as kOpMin at
// 29.
#define BRELT_MATH_OPCODES(X)                       \
    X(29, OpMin, OpMin)                             \
    X(30, OpMax, OpMax)                             \
    X(31, OpSin, OpSin)                             \
    X(32, OpCos, OpCos)                             \
    X(33, OpSqrt, OpSqrt)                           \
    X(34, OpAtan2, OpAtan2)                         \
    X(35, OpAngleBetween, OpAngleBetween)           \
    X(36, OpDistance, OpDistance)                   \
    X(53, OpOverlap, OpOverlap)                     \
    X(57, OpIntersectSegments, OpIntersectSegments) \
    X(135, OpRandom, OpRandom)                      \
    X(136, OpRandomRange, OpRandomRange)            \
    X(196, OpAbs, OpAbs)

// Scripts, cutscenes, sentences and timers. 101 and 189 share a handler.
#define BRELT_SCRIPT_OPCODES(X)                                        \
    X(43, OpStartScriptCycle, OpStartScriptCycle)                      \
    X(44, OpChainScriptCycle, OpChainScriptCycle)                      \
    X(80, OpResetCutscenes, OpResetCutscenes)                          \
    X(88, OpReadTimer, OpReadTimer)                                    \
    X(89, OpTimer, OpTimer)                                            \
    X(94, OpStartScript, OpStartScript)                                \
    X(95, OpStartScriptPlain, OpStartScriptPlain)                      \
    X(96, OpStartObjectScript, OpStartObjectScript)                    \
    X(101, OpEndScriptAlt, OpEndScriptAlt)                             \
    X(102, OpEndScript, OpEndScript)                                   \
    X(103, OpEndCutscene, OpEndCutscene)                               \
    X(104, OpBeginCutscene, OpBeginCutscene)                           \
    X(106, OpFreezeScripts, OpFreezeScripts)                           \
    X(108, OpBreakHere, OpBreakHere)                                   \
    X(119, OpStopObjectScript, OpStopObjectScript)                     \
    X(124, OpStopScript, OpStopScript)                                 \
    X(131, OpPushSentence, OpPushSentence)                             \
    X(139, OpIsScriptRunning, OpIsScriptRunning)                       \
    X(149, OpBeginOverride, OpBeginOverride)                           \
    X(150, OpEndOverride, OpEndOverride)                               \
    X(169, OpWaitFor, OpWaitFor)                                       \
    X(176, OpSleepJiffies, OpSleepJiffies)                             \
    X(177, OpSleepSeconds, OpSleepSeconds)                             \
    X(178, OpSleepMinutes, OpSleepMinutes)                             \
    X(179, OpClearSentences, OpClearSentences)                         \
    X(189, OpEndScriptAlt2, OpEndScriptAlt)                            \
    X(190, OpStartObjectScriptRecursive, OpStartObjectScriptRecursive) \
    X(191, OpStartScriptRecursive, OpStartScriptRecursive)             \
    X(202, OpWaitFrames, OpWaitFrames)                                 \
    X(213, OpChainScript, OpChainScript)                               \
    X(216, OpIsObjectCodeRunning, OpIsObjectCodeRunning)

// Actor family, 22 entries, from OpActorProperty at 42 through OpGetActorVar at 210. Since every
// handler has the opcode's name, the constant and the handler agree, for example kOpGetXOf is 141
// and its entry holds OpGetXOf.
#define BRELT_ACTOR_OPCODES(X)                           \
    X(42, OpActorProperty, OpActorProperty)              \
    X(125, OpWalkActorToObject, OpWalkActorToObject)     \
    X(126, OpWalkActorTo, OpWalkActorTo)                 \
    X(127, OpPutActorAt, OpPutActorAt)                   \
    X(128, OpPutActorAtObject, OpPutActorAtObject)       \
    X(129, OpFaceActor, OpFaceActor)                     \
    X(130, OpAnimateActor, OpAnimateActor)               \
    X(134, OpClosestActorRemoved, OpClosestActorRemoved) \
    X(138, OpActorMoving, OpActorMoving)                 \
    X(140, OpGetRoomOf, OpGetRoomOf)                     \
    X(141, OpGetXOf, OpGetXOf)                           \
    X(142, OpGetYOf, OpGetYOf)                           \
    X(143, OpGetFacingOf, OpGetFacingOf)                 \
    X(144, OpActorBox, OpActorBox)                       \
    X(145, OpActorCostume, OpActorCostume)               \
    X(157, OpActorCommand, OpActorCommand)               \
    X(159, OpFindActorAt, OpFindActorAt)                 \
    X(162, OpActorElevation, OpActorElevation)           \
    X(168, OpActorWidth, OpActorWidth)                   \
    X(170, OpActorScaleX, OpActorScaleX)                 \
    X(171, OpActorAnimCounter, OpActorAnimCounter)       \
    X(210, OpGetActorVar, OpGetActorVar)

// Object family, 23 entries. Besides object state, owners and classes, it holds the three distance
// opcodes at 197 to 199 and OpFindAllObjects at 221. A search for a distance or find opcode must
// therefore look here as well as in the math and actor lists.
#define BRELT_OBJECT_OPCODES(X)                             \
    X(52, OpFindAllObjectsOfClass, OpFindAllObjectsOfClass) \
    X(68, OpObjectQuery, OpObjectQuery)                     \
    X(82, OpFindObjectAtClass, OpFindObjectAtClass)         \
    X(84, OpObjectX, OpObjectX)                             \
    X(85, OpObjectY, OpObjectY)                             \
    X(97, OpDrawObjectCommand, OpDrawObjectCommand)         \
    X(109, OpIfClassOfIs, OpIfClassOfIs)                    \
    X(110, OpSetObjectClasses, OpSetObjectClasses)          \
    X(111, OpGetState, OpGetState)                          \
    X(112, OpSetStateNoDraw, OpSetStateNoDraw)              \
    X(113, OpSetOwner, OpSetOwner)                          \
    X(114, OpGetOwner, OpGetOwner)                          \
    X(132, OpPickupObject, OpPickupObject)                  \
    X(146, OpGetOwnedObject, OpGetOwnedObject)              \
    X(147, OpCountOwnedObjects, OpCountOwnedObjects)        \
    X(151, OpNewNameOf, OpNewNameOf)                        \
    X(160, OpFindObjectAt, OpFindObjectAt)                  \
    X(163, OpGetVerbEntry, OpGetVerbEntry)                  \
    X(197, OpDistanceBetween, OpDistanceBetween)            \
    X(198, OpDistanceToPoint, OpDistanceToPoint)            \
    X(199, OpDistancePoints, OpDistancePoints)              \
    X(205, OpDrawObjectAt, OpDrawObjectAt)                  \
    X(221, OpFindAllObjects, OpFindAllObjects)

// Rooms, camera, boxes, polygons, palettes and drawing.
#define BRELT_ROOM_OPCODES(X)                        \
    X(47, OpFloodFill, OpFloodFill)                  \
    X(120, OpPanCameraTo, OpPanCameraTo)             \
    X(121, OpActorFollowCamera, OpActorFollowCamera) \
    X(122, OpSetCameraAt, OpSetCameraAt)             \
    X(123, OpLoadRoom, OpLoadRoom)                   \
    X(133, OpPutEgoInRoom, OpPutEgoInRoom)           \
    X(148, OpPaletteQuery, OpPaletteQuery)           \
    X(153, OpSetBoxFlags, OpSetBoxFlags)             \
    X(154, OpSetBoxPath, OpSetBoxPath)               \
    X(156, OpRoomCommand, OpRoomCommand)             \
    X(158, OpPaletteCommand, OpPaletteCommand)       \
    X(166, OpDrawBox, OpDrawBox)                     \
    X(175, OpIsActorInBox, OpIsActorInBox)           \
    X(224, OpDrawLine, OpDrawLine)                   \
    X(225, OpGetPixel, OpGetPixel)                   \
    X(228, OpLoadBoxSet, OpLoadBoxSet)               \
    X(247, OpFindBoxAt, OpFindBoxAt)                 \
    X(251, OpAddPolygon, OpAddPolygon)               \
    X(252, OpFindPolygonAt, OpFindPolygonAt)

// Print family, nine entries: 180 to 187 are contiguous, and OpStopTalking alone sits at 209. Each
// entry names its own handler.
#define BRELT_PRINT_OPCODES(X)           \
    X(180, OpPrintLine, OpPrintLine)     \
    X(181, OpPrintText, OpPrintText)     \
    X(182, OpPrintDebug, OpPrintDebug)   \
    X(183, OpPrintSystem, OpPrintSystem) \
    X(184, OpPrintActor, OpPrintActor)   \
    X(185, OpPrintEgo, OpPrintEgo)       \
    X(186, OpTalkActor, OpTalkActor)     \
    X(187, OpTalkEgo, OpTalkEgo)         \
    X(209, OpStopTalking, OpStopTalking)

// Sound family, six entries spread from 69 to 152, each naming its own handler. OpGetSoundVar at
// 73 lies between array and string bytes of other families.
#define BRELT_SOUND_OPCODES(X)                    \
    X(69, OpSoundData, OpSoundData)               \
    X(73, OpGetSoundVar, OpGetSoundVar)           \
    X(90, OpGetSoundPosition, OpGetSoundPosition) \
    X(116, OpSoundCommand, OpSoundCommand)        \
    X(117, OpStopSound, OpStopSound)              \
    X(152, OpIsSoundRunning, OpIsSoundRunning)

// Cursor, system windows, settings, system and kludge commands.
#define BRELT_SYSTEM_OPCODES(X)                \
    X(77, OpReadIni, OpReadIni)                \
    X(78, OpWriteIniFile, OpWriteIniFile)      \
    X(81, OpHeapInfo, OpHeapInfo)              \
    X(105, OpSystemWindow, OpSystemWindow)     \
    X(107, OpCursorCommand, OpCursorCommand)   \
    X(174, OpSystemCommand, OpSystemCommand)   \
    X(200, OpKludgeFunction, OpKludgeFunction) \
    X(201, OpKludge, OpKludge)                 \
    X(207, OpInputDialog, OpInputDialog)       \
    X(208, OpGetDateTime, OpGetDateTime)       \
    X(243, OpReadIniInt, OpReadIniInt)         \
    X(244, OpWriteIni, OpWriteIni)             \
    X(250, OpSetWindowTitle, OpSetWindowTitle)

// Resource family, four entries. OpQueueState at 242 and OpResourceSize at 248 sit among the high
// system and string bytes rather than next to 118 and 155.
#define BRELT_RESOURCE_OPCODES(X)                \
    X(118, OpCostumeCommand, OpCostumeCommand)   \
    X(155, OpResourceCommand, OpResourceCommand) \
    X(242, OpQueueState, OpQueueState)           \
    X(248, OpResourceSize, OpResourceSize)

// Images; the image command exists only where the build has it
// (RegisterImageOpcodes).
#define BRELT_IMAGE_OPCODES(X)                         \
    X(28, OpImageCommand, OpImageCommand)              \
    X(41, OpImageQuery, OpImageQuery)                  \
    X(86, OpCaptureImage, OpCaptureImage)              \
    X(98, OpDrawImage, OpDrawImage)                    \
    X(172, OpDrawImageInPolygon, OpDrawImageInPolygon) \
    X(206, OpDrawImageAt, OpDrawImageAt)

// Video family, the smallest list: bytes 45 and 46, between the script-cycle opcodes at 43 and 44
// and OpFloodFill at 47.
#define BRELT_VIDEO_OPCODES(X)            \
    X(45, OpVideoCommand, OpVideoCommand) \
    X(46, OpVideoQuery, OpVideoQuery)

// Sprites and sprite groups, only where the build has sprites
// (RegisterSpriteOpcodes).
#define BRELT_SPRITE_OPCODES(X)                   \
    X(37, OpSpriteQuery, OpSpriteQuery)           \
    X(38, OpSpriteCommand, OpSpriteCommand)       \
    X(39, OpSpriteGroupQuery, OpSpriteGroupQuery) \
    X(40, OpSpriteGroupCommand, OpSpriteGroupCommand)

// Arrays; the sort opcode exists only where the build has the block
// operations (RegisterArrayOpcodes).
#define BRELT_ARRAY_OPCODES(X)                     \
    X(55, OpDimArray2, OpDimArray2)                \
    X(56, OpRedimArray2, OpRedimArray2)            \
    X(58, OpSortArray, OpSortArray)                \
    X(74, OpArrayRoomOwned, OpArrayRoomOwned)      \
    X(99, OpArrayBounds, OpArrayBounds)            \
    X(100, OpCountFreeArrays, OpCountFreeArrays)   \
    X(164, OpArrayCommand, OpArrayCommand)         \
    X(188, OpDimArray, OpDimArray)                 \
    X(192, OpDimArray2Fixed, OpDimArray2Fixed)     \
    X(212, OpShuffleArray, OpShuffleArray)         \
    X(226, OpArrayScriptOwned, OpArrayScriptOwned) \
    X(227, OpDrawShuffled, OpDrawShuffled)         \
    X(234, OpRedimArray, OpRedimArray)

// Strings held in arrays. The two length opcodes share a handler.
#define BRELT_STRING_OPCODES(X)                    \
    X(72, OpStringLength, OpStringLength)          \
    X(236, OpStringCopy, OpStringCopy)             \
    X(237, OpStringWidth, OpStringWidth)           \
    X(238, OpStringLengthB, OpStringLength)        \
    X(239, OpSubstring, OpSubstring)               \
    X(240, OpStringConcat, OpStringConcat)         \
    X(241, OpStringCompare, OpStringCompare)       \
    X(245, OpStringWidthRange, OpStringWidthRange) \
    X(246, OpStringFind, OpStringFind)

// File family, ten entries: open, close, read and write at 217 to 220, the rest spread up to 249.
// OpFileSize at 70 is the only one below 200.
#define BRELT_FILE_OPCODES(X)          \
    X(70, OpFileSize, OpFileSize)      \
    X(217, OpCloseFile, OpCloseFile)   \
    X(218, OpOpenFile, OpOpenFile)     \
    X(219, OpReadFile, OpReadFile)     \
    X(220, OpWriteFile, OpWriteFile)   \
    X(222, OpDeleteFile, OpDeleteFile) \
    X(223, OpRenameFile, OpRenameFile) \
    X(233, OpSeekFile, OpSeekFile)     \
    X(235, OpTellFile, OpTellFile)     \
    X(249, OpMakeDirectory, OpMakeDirectory)

// Every family; the opcodes that no family names are the illegal ones.
#define BRELT_ALL_OPCODES(X)  \
    BRELT_CORE_OPCODES(X)     \
    BRELT_MATH_OPCODES(X)     \
    BRELT_SCRIPT_OPCODES(X)   \
    BRELT_ACTOR_OPCODES(X)    \
    BRELT_OBJECT_OPCODES(X)   \
    BRELT_ROOM_OPCODES(X)     \
    BRELT_PRINT_OPCODES(X)    \
    BRELT_SOUND_OPCODES(X)    \
    BRELT_SYSTEM_OPCODES(X)   \
    BRELT_RESOURCE_OPCODES(X) \
    BRELT_IMAGE_OPCODES(X)    \
    BRELT_VIDEO_OPCODES(X)    \
    BRELT_SPRITE_OPCODES(X)   \
    BRELT_ARRAY_OPCODES(X)    \
    BRELT_STRING_OPCODES(X)   \
    BRELT_FILE_OPCODES(X)

// kOpPushByte, kOpAdd, ...: the opcode byte of each name.
#define BRELT_OPCODE_CONSTANT(number, name, handler) inline constexpr uint8_t k##name = number;
// Expands to one constexpr uint8_t per entry, named from the second argument. Entries that share a
// handler still get their own constants: kOpEndScriptAlt2 is 189 and kOpStringLengthB is 238.
// Because the constant's name is built from name, two entries with the same name, even in
// different families, would redefine a constant and stop the build. Repeating a handler is
// allowed.
BRELT_ALL_OPCODES(BRELT_OPCODE_CONSTANT)
#undef BRELT_OPCODE_CONSTANT

namespace opcode_list_detail {

// How many family entries name each opcode byte.
constexpr std::array<int, 256> CountEntries() {
    // Value-initialised, so every byte's count starts at 0 inside constant evaluation.
    std::array<int, 256> count{};
// Only the number argument is read. An entry whose number lay outside 0 to 255 would index past
// the array, which a constant expression may not do, so such an entry stops the build here.
#define BRELT_COUNT_OPCODE(number, name, handler) ++count[number];
    // One increment per entry of every family, in the order BRELT_ALL_OPCODES lists them.
    // Afterwards count[189] is 1 and count[5] is 0.
    BRELT_ALL_OPCODES(BRELT_COUNT_OPCODE)
#undef BRELT_COUNT_OPCODE
    return count;
}

// Computed once at compile time. Both IsIllegalOpcodeByte and the check below read this table, so
// neither walks the lists again.
inline constexpr std::array<int, 256> kEntries = CountEntries();

}  // namespace opcode_list_detail

// Whether no family names the opcode byte (executing it is fatal).
constexpr bool IsIllegalOpcodeByte(int opcode) {
    // The range test comes first so kEntries is never indexed out of bounds. A value outside 0 to
    // 255 therefore answers false, as does any named byte: 5 gives true, 0 (OpPushByte) gives
    // false, and 300 gives false.
    return opcode >= 0 && opcode < 256 && opcode_list_detail::kEntries[opcode] == 0;
}

namespace opcode_list_detail {

// True only if no byte is named twice and exactly 23 bytes are named by none. Out of 256 bytes,
// that means the families together name 233.
constexpr bool EachOpcodeNamedAtMostOnce() {
    // Counts the bytes that no family names.
    int illegal = 0;
    for (int n : kEntries) {
        // A count above one means two entries, possibly in different families, claim the same
        // byte. The function stops at the first such byte.
        if (n > 1) return false;
        if (n == 0) ++illegal;
    }
    // Fixing the number pins the size of the illegal set. Giving an unnamed byte such as 253 to a
    // family drops it to 22, and removing an entry raises it to 24. Either fails the assertion, so
    // the 23 here and in its message must change together with the lists.
    return illegal == 23;
}
// Checked when compiling rather than when running, so a clashing or newly added opcode byte is
// caught before any script executes.
static_assert(EachOpcodeNamedAtMostOnce(), "an opcode byte is listed twice, or the illegal ones are not 23");

}  // namespace opcode_list_detail
