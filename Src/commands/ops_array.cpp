// The array opcodes. Every effect on an array is an operation of the array
// library; these handlers fetch the selectors and references, pop the
// operands in their order and add the opcodes' own checks.
#include "commands/ops_array.h"

#include <cinttypes>
#include <cstdint>

#include "commands/text_format.h"
#include "core/build_profile.h"
#include "core/error_report.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/text_operand.h"
#include "script/variables.h"

namespace {

// OpDimArray selector that frees the variable's array instead of dimensioning one; with it no size
// is popped from the stack.
constexpr int kUndimSelector = 204;
// The only selector OpSortArray accepts; any other byte goes to DRISKERROR.
constexpr int kSortSelector = 129;
// Longest text operand the string sub-commands read; their buffers hold one char more than this.
constexpr int kTextCapacity = 1024;
constexpr int kFillListCapacity = 128;
constexpr int kRowListCapacity = 128;
constexpr int kDrawListCapacity = 100;
// CmdFormat's list capacity; its values buffer has one extra slot, index 0, for the single value.
constexpr int kFormatListCapacity = 31;
// Size of CmdFormat's result buffer, passed as the limit to FormatScriptString.
constexpr int kFormatOutputSize = 1024;

// Sub-commands of OpArrayCommand.
constexpr int kCmdStringToArray = 7;
constexpr int kCmdFillFromList = 126;
constexpr int kCmdCopyBlock = 127;
constexpr int kCmdFillSequence = 128;
constexpr int kCmdBlockMath = 138;
constexpr int kCmdFormat = 194;
constexpr int kCmdCopyNotBuilt = 206;
constexpr int kCmdCatNotBuilt = 207;
constexpr int kCmdWriteValues = 208;
constexpr int kCmdWriteRow = 212;

// Element type of a dimension selector.
int DimType(int selector) {
    // Maps selectors 2 to 7 onto element types; for example, selector 6 gives a long array. Any
    // other selector is fatal, including 204 when it reaches OpDimArray2Fixed or OpDimArray2,
    // since only OpDimArray tests for it first.
    switch (selector) {
        case 2:
            return kArrayBit;
        case 3:
            return kArrayNibble;
        case 4:
            return kArrayByte;
        case 5:
            return kArrayWord;
        case 6:
            return kArrayLong;
        case 7:
            return kArrayChar;
        default:
            DRISKERROR("Illegal dim type");
    }
}

// Redimensioning takes only selectors 4 to 6; the bit, nibble and char selectors 2, 3 and 7 are
// fatal here.
int RedimType(int selector) {
    switch (selector) {
        case 4:
            return kArrayByte;
        case 5:
            return kArrayWord;
        case 6:
            return kArrayLong;
        default:
            DRISKERROR("Illegal redim type");
    }
}

// A block is pushed as first low, first high, second low, second high.
ArrayBlock PopBlock() {
    // Pops in reverse of the push order, so the last-pushed second high comes off first. For
    // example, pushes 0, 9, 1, 5 give first index 0..9 and second index 1..5.
    ArrayBlock b{};
    b.secondHigh = PopValue();
    b.secondLow = PopValue();
    b.firstHigh = PopValue();
    b.firstLow = PopValue();
    return b;
}

// A variable that reads 0 holds no array. The fill, math and write sub-commands then dimension a
// long array for it, while CmdWriteRow refuses.
bool HoldsNoArray(int var) {
    return ReadVariable(var) == 0;
}

void DimBlock(int var, int type, const ArrayBlock& b) {
    DimArray(var, type, b.firstLow, b.firstHigh, b.secondLow, b.secondHigh);
}

// Spans are high minus low, widened to 64 bits so bounds far apart cannot wrap; the element count
// is span + 1, as OpArrayBounds pushes it.
int64_t RowSpan(const ArrayBlock& b) {
    return int64_t{b.firstHigh} - b.firstLow;
}
int64_t ColumnSpan(const ArrayBlock& b) {
    return int64_t{b.secondHigh} - b.secondLow;
}

// The owner a new shuffled-draw array gets from the kind of its variable.
void OwnDrawArrayLikeItsVariable(int var) {
    // A local variable gives the array to the running script's slot; a room-local one gives it
    // owner -1, as OpArrayRoomOwned does. Other kinds get no SetArrayOwner call here.
    const VarKind kind = DecodeVarRef(var).kind;
    if (kind == kVarLocal)
        SetArrayOwner(ReadVariable(var), CurrentSlot());
    else if (kind == kVarRoomLocal)
        SetArrayOwner(ReadVariable(var), -1);
}

// ---- Sub-commands of OpArrayCommand ----

void CmdStringToArray() {
    // The variable reference is fetched from the script before the text is popped from the stack.
    const int var = FetchScriptVarRef();
    char text[kTextCapacity + 1];
    PopTextOperand(text, kTextCapacity);
    StringToArray(var, text);
}

void CmdFillFromList() {
    const int var = FetchScriptVarRef();
    int32_t list[kFillListCapacity];
    // The list lies above the block on the stack, so it is popped first.
    const int count = PopList(list, kFillListCapacity);
    const ArrayBlock block = PopBlock();
    if (HoldsNoArray(var)) DimBlock(var, kArrayLong, block);
    FillArrayFromList(var, block, count, list);
}

void CmdCopyBlock() {
    const int destination = FetchScriptVarRef();
    const int source = FetchScriptVarRef();
    // The destination block was pushed first, so the source block comes off the stack first.
    const ArrayBlock sourceBlock = PopBlock();
    const ArrayBlock destinationBlock = PopBlock();
    // Only the spans are compared, not the positions: 0..3 may be copied into 10..13, but 0..3
    // into 0..4 is fatal.
    if (RowSpan(destinationBlock) != RowSpan(sourceBlock) ||
        ColumnSpan(destinationBlock) != ColumnSpan(sourceBlock))
        DRISKERROR("Source and dest ranges size are mismatched");
    CopyArrayBlock(destination, destinationBlock, source, sourceBlock);
}

void CmdFillSequence() {
    const int var = FetchScriptVarRef();
    // Pop order is to, then from, then the block.
    const int32_t to = PopValue();
    const int32_t from = PopValue();
    const ArrayBlock block = PopBlock();
    if (HoldsNoArray(var)) DimBlock(var, kArrayLong, block);
    FillArraySequence(var, block, from, to);
}

void CmdBlockMath() {
    const int destination = FetchScriptVarRef();
    const int a = FetchScriptVarRef();
    const int b = FetchScriptVarRef();
    // The operation is topmost, then the blocks of b, a and the destination, in reverse push
    // order.
    const int32_t operation = PopValue();
    const ArrayBlock bBlock = PopBlock();
    const ArrayBlock aBlock = PopBlock();
    const ArrayBlock destinationBlock = PopBlock();
    if (HoldsNoArray(destination)) DimBlock(destination, kArrayLong, destinationBlock);
    // Every block must match b's row and column spans.
    if (RowSpan(destinationBlock) != RowSpan(bBlock) || RowSpan(aBlock) != RowSpan(bBlock) ||
        ColumnSpan(destinationBlock) != ColumnSpan(bBlock) || ColumnSpan(aBlock) != ColumnSpan(bBlock))
        DRISKERROR("Invalid ranges for array block math operation");
    // The operation must lie from kArrayMathAdd to kArrayMathXor inclusive, checked before
    // ArrayBlockMath runs.
    if (operation < kArrayMathAdd || operation > kArrayMathXor)
        DRISKERROR("Invalid array math operation (%d)", operation);
    ArrayBlockMath(destination, destinationBlock, a, aBlock, b, bBlock, operation);
}

void CmdFormat() {
    const int var = FetchScriptVarRef();
    // The single value comes first, then the list's values in push order.
    int32_t values[1 + kFormatListCapacity];
    const int count = PopList(values + 1, kFormatListCapacity);
    // Index 0 is filled after the list because the single value lies below the list on the stack.
    values[0] = PopValue();
    char format[kTextCapacity + 1];
    // The format text lies below both and is popped last. 1 + count values are passed, so a list
    // of 3 gives 4 values.
    PopTextOperand(format, kTextCapacity);
    char result[kFormatOutputSize];
    FormatScriptString(result, kFormatOutputSize, format, values, 1 + count);
    StringToArray(var, result);
}

void CmdWriteValues() {
    const int var = FetchScriptVarRef();
    const int32_t start = PopValue();
    const int32_t n = PopValue();
    // The count comes from the script: it may name no more values than the
    // stack holds.
    if (n < 0) DRISKERROR("Negative count in stack list");
    if (n > GetStackDepth()) DRISKERROR("Too many items in stack list");
    int32_t values[kValueStackSize];
    // Filled from the back, so values[0] is the deepest of the n values, the first one pushed.
    for (int i = n - 1; i >= 0; --i) values[i] = PopValue();
    if (HoldsNoArray(var)) {
        // With start 5 and n 3, an empty variable gets a single-row long array with second index
        // 0..7, and elements 5, 6 and 7 are written. The 64-bit sum keeps a start near INT32_MAX
        // from wrapping before the range check. With n 0 nothing is written, but an empty variable
        // is still dimensioned up to start - 1.
        const int64_t high = int64_t{start} + n - 1;
        if (high < INT32_MIN || high > INT32_MAX)
            DRISKERROR("Array dim[%d...%d][%d...%" PRId64 "] out of bounds", 0, 0, 0, high);
        DimArray(var, kArrayLong, 0, 0, 0, static_cast<int32_t>(high));
    }
    for (int i = 0; i < n; ++i) WriteArray(var, 0, static_cast<int32_t>(int64_t{start} + i), values[i]);
}

void CmdWriteRow() {
    const int var = FetchScriptVarRef();
    int32_t list[kRowListCapacity];
    const int count = PopList(list, kRowListCapacity);
    // The row number lies below the list; list value i goes to column i of that row, starting at
    // column 0.
    const int32_t row = PopValue();
    if (HoldsNoArray(var)) DRISKERROR("Must DIM a two dimentional array before assigning");
    for (int i = 0; i < count; ++i) WriteArray(var, row, i, list[i]);
}

}  // namespace

// ---- Dimensioning and ownership ----

void OpDimArray() {
    // The selector byte comes before the variable reference in the script.
    const int selector = FetchScriptByte();
    const int var = FetchScriptVarRef();
    if (selector == kUndimSelector) {
        UndimArray(var);
        return;
    }
    const int type = DimType(selector);
    // size is the high bound of the second index, with the first index 0..0; size 9 gives 10
    // elements.
    const int32_t size = PopValue();
    DimArray(var, type, 0, 0, 0, size);
}

void OpDimArray2Fixed() {
    const int selector = FetchScriptByte();
    const int var = FetchScriptVarRef();
    const int type = DimType(selector);
    // Columns is topmost and rows below it; both are high bounds with low 0.
    const int32_t columns = PopValue();
    const int32_t rows = PopValue();
    DimArray(var, type, 0, rows, 0, columns);
}

void OpDimArray2() {
    const int selector = FetchScriptByte();
    const int var = FetchScriptVarRef();
    const int type = DimType(selector);
    // form is topmost. Form 2 reads the block in PopBlock order, and any other value reads the
    // bounds in the swapped order below.
    const int32_t form = PopValue();
    ArrayBlock b{};
    if (form == 2) {
        b = PopBlock();
    } else {
        // The other form pushes the second index's bounds first.
        b.firstHigh = PopValue();
        b.firstLow = PopValue();
        b.secondHigh = PopValue();
        b.secondLow = PopValue();
    }
    DimBlock(var, type, b);
}

void OpRedimArray() {
    const int selector = FetchScriptByte();
    const int var = FetchScriptVarRef();
    const int type = RedimType(selector);
    // Same stack order as OpDimArray2Fixed, with the type passed last to RedimArray.
    const int32_t columns = PopValue();
    const int32_t rows = PopValue();
    RedimArray(var, 0, rows, 0, columns, type);
}

void OpRedimArray2() {
    const int selector = FetchScriptByte();
    const int var = FetchScriptVarRef();
    const int type = RedimType(selector);
    const ArrayBlock b = PopBlock();
    RedimArray(var, b.firstLow, b.firstHigh, b.secondLow, b.secondHigh, type);
}

void OpArrayRoomOwned() {
    // The popped value is passed as the array itself, as OwnDrawArrayLikeItsVariable passes a
    // variable's contents, and gets owner -1.
    SetArrayOwner(PopValue(), -1);
}

void OpArrayScriptOwned() {
    SetArrayOwner(PopValue(), CurrentSlot());
}

void OpCountFreeArrays() {
    PushValue(CountFreeArrays());
}

void OpArrayBounds() {
    const int selector = FetchScriptByte();
    // For selector 0 or a selector above 7, the opcode returns before fetching the variable
    // reference and pushes nothing.
    if (selector == 0 || selector > 7) return;
    const int var = FetchScriptVarRef();
    ArrayBlock b{};
    GetArrayBounds(ReadVariable(var), &b.firstLow, &b.firstHigh, &b.secondLow, &b.secondHigh);
    switch (selector) {
        case 1:
        case 3:
            // Selectors 1 and 3 push the second index's element count, and 2 pushes the first
            // index's; for example, second index 0..9 gives 10.
            PushValue(static_cast<int32_t>(ColumnSpan(b) + 1));
            break;
        case 2:
            PushValue(static_cast<int32_t>(RowSpan(b) + 1));
            break;
        case 4:
            PushValue(b.secondLow);
            break;
        case 5:
            PushValue(b.secondHigh);
            break;
        case 6:
            PushValue(b.firstLow);
            break;
        // Given the check above, only selector 7 reaches this case.
        default:
            PushValue(b.firstHigh);
            break;
    }
}

// ---- Sorting and shuffling ----

void OpSortArray() {
    const int selector = FetchScriptByte();
    if (selector != kSortSelector) DRISKERROR("%s", "");
    const int var = FetchScriptVarRef();
    // Pop order is direction, then the key bounds, then the row bounds. All four are passed by
    // address to ResolveArrayBounds before SortArrayRows uses them.
    const int32_t direction = PopValue();
    int32_t keyHigh = PopValue();
    int32_t keyLow = PopValue();
    int32_t firstHigh = PopValue();
    int32_t firstLow = PopValue();
    ResolveArrayBounds(var, &firstLow, &firstHigh, &keyLow, &keyHigh);
    SortArrayRows(var, firstLow, firstHigh, keyLow, keyHigh, direction);
}

void OpShuffleArray() {
    const int var = FetchScriptVarRef();
    const int32_t high = PopValue();
    const int32_t low = PopValue();
    ShuffleArrayRow(var, low, high);
}

// Hands out the values of a list in shuffled order: element 0 of the array
// holds the position of the next value, elements 1 to count the values. When
// all were handed out the values are shuffled again, and the one handed out
// last is kept from coming again at once where there are three or more.
void OpDrawShuffled() {
    int32_t list[kDrawListCapacity];
    // The list is popped before the variable reference is fetched from the script.
    const int count = PopList(list, kDrawListCapacity);
    const int var = FetchScriptVarRef();
    if (HoldsNoArray(var)) {
        // A list of n values gives second index 0..n, with element 0 holding the position.
        DimArray(var, kArrayLong, 0, 0, 0, count);
        OwnDrawArrayLikeItsVariable(var);
        for (int i = 0; i < count; ++i) WriteArray(var, 0, i + 1, list[i]);
        ShuffleArrayRow(var, 1, count);
        // Position 2 is stored because element 1 is handed out at once.
        WriteArray(var, 0, 0, 2);
        PushValue(ReadArray(var, 0, 1));
        return;
    }
    int32_t next = ReadArray(var, 0, 0);
    int32_t high = 0;
    GetArrayBounds(ReadVariable(var), nullptr, nullptr, nullptr, &high);
    // The position passes the high bound once every value was handed out. For example, with 4
    // values, after positions 1..4 the stored 5 exceeds high 4.
    if (next > high) {
        // The value at next - 1 is the one handed out last; it is read before the shuffle moves
        // it.
        const int32_t last = ReadArray(var, 0, static_cast<int32_t>(int64_t{next} - 1));
        ShuffleArrayRow(var, 1, high);
        next = 1;
        // If that value landed first, it is swapped with element 2; with fewer than three values
        // no swap is made.
        if (ReadArray(var, 0, 1) == last && high >= 3) {
            const int32_t second = ReadArray(var, 0, 2);
            WriteArray(var, 0, 2, last);
            WriteArray(var, 0, 1, second);
        }
    }
    // Stores the following position, then pushes the value at the current one.
    WriteArray(var, 0, 0, static_cast<int32_t>(int64_t{next} + 1));
    PushValue(ReadArray(var, 0, next));
}

// ---- The array command ----

void OpArrayCommand() {
    const int sub = FetchScriptByte();
    const BuildProfile& build = Build();
    switch (sub) {
        case kCmdStringToArray:
            CmdStringToArray();
            return;
        // The block sub-commands exist only in builds with the block
        // operations; elsewhere they are refused, since stepping over them
        // would run their array references as code.
        case kCmdFillFromList:
            if (!build.hasArrayBlockOps) IllegalSubopcode(sub);
            CmdFillFromList();
            return;
        case kCmdCopyBlock:
            if (!build.hasArrayBlockOps) IllegalSubopcode(sub);
            CmdCopyBlock();
            return;
        case kCmdFillSequence:
            if (!build.hasArrayBlockOps) IllegalSubopcode(sub);
            CmdFillSequence();
            return;
        case kCmdBlockMath:
            if (!build.hasArrayBlockOps || !build.hasArrayBlockMath) IllegalSubopcode(sub);
            CmdBlockMath();
            return;
        case kCmdFormat:
            CmdFormat();
            return;
        case kCmdCopyNotBuilt:
        case kCmdCatNotBuilt:
            // Both sub-commands are fatal in every build.
            DRISKERROR("array copy and cat not working yet");
        case kCmdWriteValues:
            CmdWriteValues();
            return;
        case kCmdWriteRow:
            CmdWriteRow();
            return;
        default:
            // Any other sub-command does nothing.
            return;
    }
}

void RegisterArrayOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_ARRAY_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
    // Without block operations, the sort opcode's registered entry is overwritten with OpNotBuilt.
    if (!Build().hasArrayBlockOps) table[kOpSortArray] = OpNotBuilt;
}
