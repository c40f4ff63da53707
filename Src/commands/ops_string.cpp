#include "commands/ops_string.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "gfx/charset.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/text_operand.h"
#include "script/variables.h"

namespace {

// The characters of a text with its terminating zero, taken before anything
// allocates; short texts are held without an allocation of their own.
class TextChars {
public:
    explicit TextChars(const ScriptText& text) {
        const int32_t terminator = ScriptTextChar(text, text.length);
        size_ = static_cast<size_t>(text.length) + 1;
        if (size_ > kInline) {
            heap_.resize(size_);
            data_ = heap_.data();
        }
        const int32_t length = text.length;
        int32_t* out = data_;
        if (text.row.type == kArrayByte || text.row.type == kArrayChar) {
            const uint8_t* in = text.row.elements;
            for (int32_t i = 0; i < length; ++i) out[i] = in[i];
        } else {
            for (int32_t i = 0; i < length; ++i) out[i] = ReadArrayRowElement(text.row, i);
        }
        out[length] = terminator;
    }
    TextChars(const TextChars&) = delete;
    TextChars& operator=(const TextChars&) = delete;
    const int32_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    static constexpr size_t kInline = 256;
    int32_t inline_[kInline];
    std::vector<int32_t> heap_;
    int32_t* data_ = inline_;
    size_t size_ = 0;
};

bool g_textFastPaths = true;

bool IsByteText(const ScriptText& text) {
    return text.row.type == kArrayByte || text.row.type == kArrayChar;
}

// The characters of a text of bytes, taken before anything allocates.
class TextBytes {
public:
    explicit TextBytes(const ScriptText& text) {
        const auto length = static_cast<size_t>(text.length);
        if (length > kInline) {
            heap_.resize(length);
            data_ = heap_.data();
        }
        std::memcpy(data_, text.row.elements, length);
    }
    TextBytes(const TextBytes&) = delete;
    TextBytes& operator=(const TextBytes&) = delete;
    const uint8_t* data() const { return data_; }

private:
    static constexpr size_t kInline = 1024;
    uint8_t inline_[kInline];
    std::vector<uint8_t> heap_;
    uint8_t* data_ = inline_;
};

// A new text array [0..0][0..secondHigh] in global variable 0, which is
// emptied first so that the array it held is not freed; element 0 is 0.
// Returns the new handle; elements, where given, gets its row, valid until
// anything allocates.
int32_t CreateResultText(int64_t secondHigh, uint8_t** elements = nullptr) {
    if (secondHigh < INT32_MIN || secondHigh > INT32_MAX)
        DRISKERROR("Array dim[%d...%d][%d...%" PRId64 "] out of bounds", 0, 0, 0, secondHigh);
    SetGlobalVar(kVarScratchArray, 0);
    uint8_t* row = nullptr;
    const int32_t handle = DimTextRow(kVarScratchArray, static_cast<int32_t>(secondHigh), &row);
    if (elements != nullptr) *elements = row;
    return handle;
}

// Writes the characters and their terminator from position at, then a
// further zero; returns the position of the written terminator.
int32_t AppendText(int32_t at, const TextChars& chars) {
    const auto count = static_cast<int32_t>(chars.size());
    WriteArrayRun(kVarScratchArray, 0, at, count, chars.data());
    at += count;
    WriteArray(kVarScratchArray, 0, at, 0);
    return at - 1;
}

int32_t Width(int32_t c) {
    // Glyph widths are the charset's.
    return GetGlyphWidth(c & 0xFF);
}

}  // namespace

void OpStringLength() {
    PushValue(OpenScriptText(PopValue()).length);
}

void OpStringCopy() {
    const ScriptText text = OpenScriptText(PopValue());
    if (g_textFastPaths && IsByteText(text)) {
        // A text of bytes is copied whole: its length is known, and the new
        // array is a row of bytes from element 0 that the dimensioning has
        // zeroed. The characters are taken before the new array allocates.
        const TextBytes bytes(text);
        uint8_t* out = nullptr;
        const int32_t handle = CreateResultText(int64_t{text.length} + 2, &out);
        std::memcpy(out, bytes.data(), static_cast<size_t>(text.length));
        out[text.length] = 0;
        out[text.length + 1] = 0;
        PushValue(handle);
        return;
    }
    const TextChars chars(text);
    const int32_t length = static_cast<int32_t>(chars.size()) - 1;
    const int32_t handle = CreateResultText(int64_t{length} + 2);
    AppendText(0, chars);
    PushValue(handle);
}

void OpStringConcat() {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    const TextChars aChars(OpenScriptText(a));
    const TextChars bChars(OpenScriptText(b));
    const int64_t aLength = static_cast<int64_t>(aChars.size()) - 1;
    const int64_t bLength = static_cast<int64_t>(bChars.size()) - 1;
    const int32_t handle = CreateResultText(aLength + bLength + 1);
    const int32_t end = AppendText(0, aChars);
    AppendText(end, bChars);
    PushValue(handle);
}

void OpSubstring() {
    int32_t end = PopValue();
    int32_t start = PopValue();
    const ScriptText text = OpenScriptText(PopValue());
    if (end == -1) {
        start = 0;
        end = text.length;
    }
    const int64_t span = int64_t{end} - start;
    const int32_t handle = CreateResultText(span + 3);
    for (int64_t k = 0; k <= span; ++k) {
        const int32_t c = ScriptTextChar(text, static_cast<int32_t>(start + k));
        SetGlobalVar(kVarScratchArray, handle);
        WriteArray(kVarScratchArray, 0, static_cast<int32_t>(k), c);
    }
    SetGlobalVar(kVarScratchArray, handle);
    WriteArray(kVarScratchArray, 0, static_cast<int32_t>(span + 1), 0);
    PushValue(handle);
}

// A negative end searches the whole text, as the substring and width
// opcodes read an end of -1.
void OpStringFind() {
    const int32_t character = PopValue();
    int32_t end = PopValue();
    int32_t start = PopValue();
    const ScriptText text = OpenScriptText(PopValue());
    if (end < 0 || end > text.length) end = text.length;
    if (start < 0) start = 0;
    const int32_t step = start < end ? 1 : -1;
    for (int32_t i = start;; i += step) {
        if (ScriptTextChar(text, i) == character) {
            PushValue(i);
            return;
        }
        if (i == end) break;
    }
    PushValue(-1);
}

void OpStringWidth() {
    int32_t end = PopValue();
    int32_t start = PopValue();
    const ScriptText text = OpenScriptText(PopValue());
    if ((end & 0xFFFF) == 0xFFFF) {
        start = 0;
        end = text.length;
    }
    // The sum stops at a zero character, and at the end of the array's row.
    if (end > text.last) end = text.last;
    int32_t width = 0;
    for (int32_t i = start; i <= end; ++i) {
        const int32_t c = ScriptTextChar(text, i);
        if (c == 0) break;
        width += Width(c);
    }
    PushValue(width);
}

void OpStringWidthRange() {
    const int32_t limit = PopValue();
    const int32_t start = PopValue();
    const ScriptText text = OpenScriptText(PopValue());
    int32_t width = 0;
    for (int32_t i = start; i <= text.length; ++i) {
        width += Width(ScriptTextChar(text, i));
        if (width >= limit) {
            PushValue(i);
            return;
        }
    }
    PushValue(text.length);
}

void UseTextFastPaths(bool on) {
    g_textFastPaths = on;
    UseWholeTextCompare(on);
}

void RegisterStringOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_STRING_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
