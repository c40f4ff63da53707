#include "script/text_operand.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"

namespace {

struct TextOperandState {
    // A text taken off the string stack; it always fits a buffer of the
    // stack's size, and only the copy into the caller's buffer is cut.
    char stackText[kStringStackSize];
};

TextOperandState g_textOperand;

bool g_wholeTextCompare = true;

}  // namespace

void PopTextOperand(char* buffer, int capacity) {
    const int32_t value = PopValue();
    if (value == -1) {
        char* stackText = g_textOperand.stackText;
        PushValue(-1);
        PopString(stackText, kStringStackSize - 1);
        const size_t length = std::min(std::strlen(stackText), static_cast<size_t>(std::max(capacity, 0)));
        std::memcpy(buffer, stackText, length);
        buffer[length] = '\0';
        return;
    }
    SetGlobalVar(kVarScratchArray, value);
    // The first read reports a zero, missing or row-less reference before
    // the bounds are asked for.
    int32_t c = ReadArray(kVarScratchArray, 0, 0);
    int32_t last = 0;
    GetArrayBounds(value, nullptr, nullptr, nullptr, &last);
    int length = 0;
    for (int32_t i = 0; c != 0 && length < capacity;) {
        buffer[length++] = static_cast<char>(c);
        if (i == last) break;
        c = ReadArray(kVarScratchArray, 0, ++i);
    }
    buffer[length] = '\0';
}

namespace {

// The glob of the array value names, fetched; null when it is not in memory.
uint8_t* ArrayGlobInMemory(int32_t value) {
    const int32_t number = ArrayNumberOf(value);
    return number >= 1 && number < GlobCount(kGlobArray) ? GetGlobAddr(kGlobArray, number) : nullptr;
}

}  // namespace

bool IsArrayInMemory(int32_t value) {
    return ArrayGlobInMemory(value) != nullptr;
}

ScriptText OpenScriptTextRow(int32_t handle) {
    uint8_t* glob = ArrayGlobInMemory(handle);
    if (glob == nullptr) DRISKERROR("Reference to zeroed array pointer");
    ScriptText text{handle, -1, 0, {}};
    SetGlobalVar(kVarScratchArray, handle);
    // Element [0][0] is found as ReadArray finds it (its reports, the row
    // cache; the glob was fetched just above, as ReadArray fetches it).
    if (!TryOpenArrayFirstRow(glob, &text.row)) ReadArray(kVarScratchArray, 0, 0);  // reports
    text.last = text.row.secondHigh;
    return text;
}

void MeasureScriptText(ScriptText& text) {
    // The row is measured straight from the elements.
    const int64_t count = int64_t{text.last} + 1;
    text.length = 0;
    if (text.row.type == kArrayByte || text.row.type == kArrayChar) {
        const void* zero = std::memchr(text.row.elements, 0, static_cast<size_t>(count));
        text.length = static_cast<int32_t>(
            zero != nullptr ? static_cast<const uint8_t*>(zero) - text.row.elements : count);
        return;
    }
    while (text.length < count && ReadArrayRowElement(text.row, text.length) != 0) ++text.length;
}

ScriptText OpenScriptText(int32_t handle) {
    ScriptText text = OpenScriptTextRow(handle);
    MeasureScriptText(text);
    return text;
}

int32_t ScriptTextChar(const ScriptText& text, int32_t i) {
    if (i == text.length && text.length > text.last) return 0;
    SetGlobalVar(kVarScratchArray, text.handle);
    if (i >= 0 && i < text.length) {
        // The text's own characters, from its row where the glob now lies (an
        // allocation since it was opened may have moved it), without another
        // fetch of the glob.
        if (const uint8_t* glob = GetRawGlobAddr(kGlobArray, ArrayNumberOf(text.handle))) {
            ArrayRowView row = text.row;
            row.elements = glob + ArrayHeaderSize();
            return ReadArrayRowElement(row, i);
        }
    }
    return ReadArray(kVarScratchArray, 0, i);
}

namespace {

// OpenScriptTextRow without its reports, for the compare: the glob taken by
// its common fetch only (the script machine's inline form of it). False
// wherever OpenScriptTextRow would do more (a fetch that ages, loads or
// reports; a report of the first row).
inline bool TryOpenScriptTextRow(int32_t handle, int headerSize, ScriptText& text) {
    uint8_t* const* entry;
    uint8_t* glob = FetchYoungCodeGlob(kGlobArray, ArrayNumberOf(handle), entry);
    if (glob == nullptr) return false;
    g_scriptValues.globals[kVarScratchArray] = handle;
    if (!TryOpenArrayFirstRowIn(glob, headerSize, &text.row)) return false;
    text.handle = handle;
    text.length = -1;
    text.last = text.row.secondHigh;
    return true;
}

// The order of two texts of bytes held in rows of aCount and bCount bytes,
// each running to its first zero or to its row's end, by unsigned bytes.
// Where both rows go on, 16 bytes are compared at once: the first that
// differ, or a's zero where they are equal, decides; the last piece of the
// shorter row is read ending at its end, over bytes already found equal and
// not zero. At the shorter row's end at least one text has ended.
inline int32_t CompareByteRows(const uint8_t* a, size_t aCount, const uint8_t* b, size_t bCount) {
    const size_t count = std::min(aCount, bCount);
    size_t i = 0;
#if defined(__SSE2__)
    if (count >= 16) {
        const __m128i zero = _mm_setzero_si128();
        for (;;) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb)));
            const unsigned aEnds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, zero)));
            if (const unsigned stop = (same ^ 0xFFFFu) | aEnds; stop != 0) {
                const size_t at = i + static_cast<size_t>(__builtin_ctz(stop));
                if (a[at] == b[at]) return 0;
                return a[at] < b[at] ? -1 : 1;
            }
            i += 16;
            if (i >= count) break;
            if (count - i < 16) i = count - 16;
        }
    }
#endif
    for (; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    const uint8_t ca = count < aCount ? a[count] : 0;
    const uint8_t cb = count < bCount ? b[count] : 0;
    if (ca == cb) return 0;
    return ca < cb ? -1 : 1;
}

bool AreByteTexts(const ScriptText& aText, const ScriptText& bText) {
    const auto bytes = [](const ScriptText& text) {
        return text.row.type == kArrayByte || text.row.type == kArrayChar;
    };
    return g_wholeTextCompare && bytes(aText) && bytes(bText);
}

inline int32_t CompareByteTexts(const ScriptText& aText, const ScriptText& bText) {
    return CompareByteRows(aText.row.elements, static_cast<size_t>(int64_t{aText.last} + 1),
                           bText.row.elements, static_cast<size_t>(int64_t{bText.last} + 1));
}

// The order of two opened texts. Nothing has allocated since they were
// opened: both rows are read where they were found.
int32_t CompareOpenTexts(ScriptText& aText, ScriptText& bText) {
    if (AreByteTexts(aText, bText)) return CompareByteTexts(aText, bText);
    MeasureScriptText(aText);
    MeasureScriptText(bText);
    // Each text's characters are followed by its terminating zero, so the
    // walk stops inside both.
    const auto at = [](const ScriptText& text, int32_t i) {
        return i < text.length ? static_cast<uint8_t>(ReadArrayRowElement(text.row, i)) : uint8_t{0};
    };
    for (int32_t i = 0;; ++i) {
        const uint8_t ca = at(aText, i);
        const uint8_t cb = at(bText, i);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

}  // namespace

int32_t CompareScriptTexts(int32_t a, int32_t b) {
    ScriptText aText = OpenScriptTextRow(a);
    ScriptText bText = OpenScriptTextRow(b);
    return CompareOpenTexts(aText, bText);
}

bool TryCompareScriptTexts(int32_t a, int32_t b, int32_t* order) {
    if (g_scriptValues.globalCount <= kVarScratchArray) return false;
    const int headerSize = ArrayHeaderSize();
    ScriptText aText;
    ScriptText bText;
    if (!TryOpenScriptTextRow(a, headerSize, aText) || !TryOpenScriptTextRow(b, headerSize, bText))
        return false;
    // Texts of bytes, the common case, without a further call.
    *order = AreByteTexts(aText, bText) ? CompareByteTexts(aText, bText) : CompareOpenTexts(aText, bText);
    return true;
}

void OpStringCompare() {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    PushValue(CompareScriptTexts(a, b));
}

void UseWholeTextCompare(bool on) {
    g_wholeTextCompare = on;
}
