// Integer arithmetic that wraps around at 32 bits, as the script machine's
// opcodes compute it; the sprite code moves by the same rules.
#pragma once

#include <cstdint>

namespace core_op {

constexpr int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}

constexpr int32_t Add(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Mul(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace core_op
