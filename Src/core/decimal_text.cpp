/*
 * Reads an optional sign and decimal digits into an int, clamping values beyond 32 bits to the int
 * limits.
 */
#include "core/decimal_text.h"

#include <cctype>
#include <climits>

int ParseDecimalNumber(const char* text, const char** end) {
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        value = value * 10 + (*text++ - '0');
        // Holding at INT_MAX + 1 stops long long overflow and lets "-2147483648" come out as
        // INT_MIN, while positive values are cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (end) *end = text;
    return static_cast<int>(value);
}
