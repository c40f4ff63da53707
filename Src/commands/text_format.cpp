/*
 * Expands a script format string into a fixed-size buffer, where each conversion takes the next
 * value from the list and the build profile decides whether %x, %b and %c expand. Output gathers
 * the characters and drops any that would leave no room for the zero that Finish writes.
 * PutArrayText and PutBinary feed it for %s and %b. The scan stops with its pointer on the
 * format's terminating zero, so the caller gets back the position just past it.
 */
#include "commands/text_format.h"

#include <cstdio>

#include "core/build_profile.h"
#include "script/text_operand.h"

namespace {

// Appends to the output and cuts what does not fit, keeping room for the
// terminating zero.
class Output {
public:
    Output(char* buffer, int size) : buffer_(buffer), size_(size) {}
    void Put(char c) {
        // The test used_ + 1 < size_ keeps the last byte for the zero: with size 4, three
        // characters are stored and any later ones are dropped.
        if (used_ + 1 < size_) buffer_[used_++] = c;
    }
    void Put(const char* text) {
        while (*text) Put(*text++);
    }
    void Finish() { buffer_[used_] = '\0'; }

private:
    char* buffer_;
    int size_;
    int used_ = 0;
};

// The text of the array: row 0 up to a zero element or the end of the row.
void PutArrayText(Output& out, int32_t handle) {
    const ScriptText text = OpenScriptText(handle);
    for (int32_t i = 0; i < text.length; ++i) out.Put(static_cast<char>(ScriptTextChar(text, i)));
}

// Bits are collected lowest first and written in reverse, so 6 collects 0,1,1 and writes "110".
// The do-while writes "0" for zero, and 33 bytes hold all 32 bits.
void PutBinary(Output& out, uint32_t value) {
    char digits[33];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + (value & 1));
        value >>= 1;
    } while (value != 0);
    while (n > 0) out.Put(digits[--n]);
}

}  // namespace

const char* FormatScriptString(char* output, int outputSize, const char* format, const int32_t* values,
                               int valueCount) {
    Output out(output, outputSize);
    const bool allConversions = Build().formatsAllConversions;
    int next = 0;
    // Once the list runs out, further conversions read 0 instead of reading past values.
    auto nextValue = [&]() -> int32_t { return next < valueCount ? values[next++] : 0; };
    const char* p = format;
    while (*p) {
        char c = *p++;
        if (c != '%') {
            out.Put(c);
            continue;
        }
        // A '%' at the very end reads the terminating zero here, which falls to default and writes
        // the lone '%'.
        char conversion = *p;
        char number[16];
        switch (conversion) {
            case 'd':
                std::snprintf(number, sizeof number, "%d", nextValue());
                out.Put(number);
                ++p;
                continue;
            case 's': {
                int32_t value = nextValue();
                if (IsArrayInMemory(value))
                    PutArrayText(out, value);
                else
                    out.Put("(NULLSTR)");
                ++p;
                continue;
            }
            case 'x':
                // The break comes before nextValue, so a disabled conversion takes no value: "%x
                // %d" with values {5} gives "%x 5".
                if (!allConversions) break;
                std::snprintf(number, sizeof number, "%x", static_cast<uint32_t>(nextValue()));
                out.Put(number);
                ++p;
                continue;
            case 'b':
                if (!allConversions) break;
                PutBinary(out, static_cast<uint32_t>(nextValue()));
                ++p;
                continue;
            case 'c':
                if (!allConversions) break;
                out.Put(static_cast<char>(nextValue()));
                ++p;
                continue;
            default:
                break;
        }
        // Not a conversion: the "%" stands, and the next character is
        // handled on its own.
        out.Put('%');
    }
    out.Finish();
    return p + 1;
}
