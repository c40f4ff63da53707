// The built-in default palette. Each group below runs linearly from its
// first colour to its last; every component is rounded to a multiple of 4
// (a 6-bit value times 4), as the hardware palette it was drawn for holds.
#include <array>
#include <cstdint>

#include "Libs/Orbenlib/raw_palette.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct Ramp {
    int first, last;  // entries, inclusive
    Rgb from, to;
};

constexpr Rgb kTextColours[16] = {
    {0, 0, 0},      {0, 0, 168},    {0, 168, 0},    {0, 168, 168},  {168, 0, 0},     {168, 0, 168},
    {168, 84, 0},   {168, 168, 168}, {84, 84, 84},  {84, 84, 252},  {84, 252, 84},   {84, 252, 252},
    {252, 84, 84},  {252, 84, 252}, {252, 252, 84}, {252, 252, 252},
};

constexpr Ramp kRamps[] = {
    {16, 31, {236, 236, 236}, {32, 32, 32}},    // greys
    {32, 47, {252, 0, 0}, {64, 0, 0}},          // reds
    {48, 55, {252, 216, 216}, {252, 0, 0}},     // light reds
    {56, 63, {252, 168, 92}, {156, 76, 0}},     // oranges
    {64, 79, {252, 252, 216}, {64, 64, 0}},     // yellows
    {80, 87, {208, 252, 92}, {96, 156, 0}},     // yellow-greens
    {88, 95, {216, 252, 216}, {0, 252, 0}},     // light greens
    {96, 111, {0, 252, 0}, {4, 64, 0}},         // greens
    {112, 119, {216, 252, 252}, {0, 252, 252}}, // light cyans
    {120, 127, {0, 228, 228}, {0, 64, 64}},     // cyans
    {128, 135, {92, 188, 252}, {0, 92, 156}},   // sky blues
    {136, 143, {216, 216, 252}, {0, 4, 252}},   // light blues
    {144, 159, {0, 0, 252}, {0, 0, 64}},        // blues
    {160, 167, {240, 216, 252}, {40, 0, 64}},   // violets
    {168, 175, {252, 216, 252}, {252, 0, 252}}, // light magentas
    {176, 191, {224, 0, 228}, {64, 0, 64}},     // magentas
    {192, 223, {252, 232, 220}, {40, 32, 12}},  // skin and brown tones
    {224, 231, {0, 0, 0}, {0, 0, 0}},           // black
    // The hue circle at one brightness: red, yellow, green, cyan-blue, blue,
    // magenta and back to red.
    {232, 236, {196, 40, 40}, {196, 196, 40}},
    {236, 240, {196, 196, 40}, {40, 196, 48}},
    {240, 244, {40, 196, 48}, {40, 168, 196}},
    {244, 247, {40, 168, 196}, {44, 40, 196}},
    {247, 251, {44, 40, 196}, {196, 40, 172}},
    {251, 254, {196, 40, 172}, {196, 40, 40}},
    {255, 255, {252, 252, 252}, {252, 252, 252}},  // white
};

// from + (to - from) * step / steps, to the nearest multiple of 4.
constexpr int Between(int from, int to, int step, int steps) {
    if (steps == 0) return from;
    const int scaled = from * steps + (to - from) * step;  // the value times steps
    const int quarter = (scaled + 2 * steps) / (4 * steps);  // to the nearest multiple of 4
    return quarter * 4;
}

constexpr std::array<uint8_t, 768> Build() {
    std::array<uint8_t, 768> out{};
    for (int i = 0; i < 16; ++i) {
        out[i * 3] = uint8_t(kTextColours[i].r);
        out[i * 3 + 1] = uint8_t(kTextColours[i].g);
        out[i * 3 + 2] = uint8_t(kTextColours[i].b);
    }
    for (const Ramp& ramp : kRamps) {
        const int steps = ramp.last - ramp.first;
        for (int e = ramp.first; e <= ramp.last; ++e) {
            const int step = e - ramp.first;
            out[e * 3] = uint8_t(Between(ramp.from.r, ramp.to.r, step, steps));
            out[e * 3 + 1] = uint8_t(Between(ramp.from.g, ramp.to.g, step, steps));
            out[e * 3 + 2] = uint8_t(Between(ramp.from.b, ramp.to.b, step, steps));
        }
    }
    return out;
}

}  // namespace

const std::array<uint8_t, 768> kDefaultPalette = Build();
