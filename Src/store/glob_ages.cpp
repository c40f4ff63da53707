/*
 * Ages a directory's byte stamps: a stamp grows by one while its masked age is 1..126. AgeStamps
 * uses the AVX-512 kernel if the processor has it, else AVX2, else the plain loop; each kernel
 * applies AgedStamp's test to many bytes at once.
 */
#include "store/glob_ages.h"

#include <immintrin.h>

#include "store/globs.h"

namespace {

// Age 1..126 is (age - 1) 0..125 as an unsigned byte: 0 wraps to 255.
constexpr uint8_t kLastAgingAge = 126;

uint8_t AgedStamp(uint8_t stamp) {
    // Age 0 minus one wraps to 255, so one unsigned compare below 126 leaves ages 0 and 127
    // unchanged; age 126 gives 125 and grows to 127.
    return static_cast<uint8_t>(stamp + (static_cast<uint8_t>((stamp & kGlobAgeMask) - 1) < kLastAgingAge));
}

}  // namespace

void AgeStampsPlain(uint8_t* stamps, int count) {
    for (int n = 0; n < count; ++n) stamps[n] = AgedStamp(stamps[n]);
}

bool HasAgeStampsAvx2() {
    // The processor is checked once, on the first call, and the answer is kept.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

bool HasAgeStampsAvx512() {
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512;
}

[[gnu::target("avx2")]] void AgeStampsAvx2(uint8_t* stamps, int count) {
    const __m256i ageMask = _mm256_set1_epi8(static_cast<char>(kGlobAgeMask));
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i lastBelow = _mm256_set1_epi8(kLastAgingAge - 1);
    int n = 0;
    for (; n + 32 <= count; n += 32) {
        auto* p = reinterpret_cast<__m256i*>(stamps + n);
        const __m256i v = _mm256_loadu_si256(p);
        const __m256i below = _mm256_sub_epi8(_mm256_and_si256(v, ageMask), one);
        // below <= 125 (unsigned): its minimum with 125 is itself.
        const __m256i ages = _mm256_cmpeq_epi8(_mm256_min_epu8(below, lastBelow), below);
        // The equality mask is all ones (-1) in each lane that ages, so subtracting it adds one
        // there.
        _mm256_storeu_si256(p, _mm256_sub_epi8(v, ages));
    }
    // The last count mod 32 stamps go through the plain loop.
    AgeStampsPlain(stamps + n, count - n);
}

[[gnu::target("avx512f,avx512bw")]] void AgeStampsAvx512(uint8_t* stamps, int count) {
    const __m512i ageMask = _mm512_set1_epi8(static_cast<char>(kGlobAgeMask));
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i limit = _mm512_set1_epi8(kLastAgingAge);
    for (int n = 0; n < count; n += 64) {
        const int left = count - n;
        // Shifting by 64 is undefined, so a full chunk takes all ones; a final chunk of 5 stamps
        // gets 0x1F, and the masked load and store touch nothing past count.
        const __mmask64 lanes = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(lanes, stamps + n);
        const __m512i below = _mm512_sub_epi8(_mm512_and_si512(v, ageMask), one);
        const __mmask64 ages = _mm512_cmplt_epu8_mask(below, limit);
        _mm512_mask_storeu_epi8(stamps + n, lanes, _mm512_mask_add_epi8(v, ages, v, one));
    }
}

void AgeStamps(uint8_t* stamps, int count) {
    if (HasAgeStampsAvx512())
        AgeStampsAvx512(stamps, count);
    else if (HasAgeStampsAvx2())
        AgeStampsAvx2(stamps, count);
    else
        AgeStampsPlain(stamps, count);
}
