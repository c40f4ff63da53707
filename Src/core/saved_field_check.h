// Checks of the fields that a saved state image holds: before a loaded image
// takes effect, every field that indexes a table or bounds a loop is tested
// against its range, and the first one outside is named.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// True when value lies in lo..hi; otherwise false, with problem naming the
// field (its name given as a printf format with one int argument, the record
// number, or plain), the value and the range.
inline bool SavedFieldInRange(std::string& problem, int64_t value, int64_t lo, int64_t hi, const char* field,
                              int record = -1) {
    if (value >= lo && value <= hi) return true;
    char name[96];
    if (record >= 0)
        std::snprintf(name, sizeof name, "%s %d", field, record);
    else
        std::snprintf(name, sizeof name, "%s", field);
    char text[192];
    std::snprintf(text, sizeof text, "%s is %lld (min %lld, max %lld)", name, static_cast<long long>(value),
                  static_cast<long long>(lo), static_cast<long long>(hi));
    problem = text;
    return false;
}
