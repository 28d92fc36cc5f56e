// Where the bytes of a line stop: at a CR, or at the Ctrl-Z that ends the text. Both are found
// together, once per fill, as one bit a byte; each read then finds its stop with a bit scan.
#pragma once
#include <cstdint>

#if defined(__SSE2__) || defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
#define _Bool bool  // the header is C's, and clang's C++ knows no _Bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr uint8_t CtrlZ = 26;

// Each marker sets bit i of words[i / 64] when buffer[i] is a CR or a Ctrl-Z, for the first 128
// bytes of a 16-byte aligned buffer; bytes behind the data mark bits that no search reaches.
// MarkLineStops below takes the fastest the processor has; all give the same bits.
inline void MarkLineStopsBytewise(const uint8_t* buffer, uint64_t words[2]) {
  words[0] = words[1] = 0;
  for (int i = 0; i < 128; ++i) {
    if (buffer[i] == CR || buffer[i] == CtrlZ) words[i / 64] |= uint64_t{1} << (i % 64);
  }
}

#if defined(__SSE2__)
inline void MarkLineStopsSse2(const uint8_t* buffer, uint64_t words[2]) {
  const __m128i cr = _mm_set1_epi8(CR);
  const __m128i ctrl_z = _mm_set1_epi8(CtrlZ);
  for (int half = 0; half < 2; ++half) {
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes =
          _mm_load_si128(reinterpret_cast<const __m128i*>(buffer + 64 * half + 16 * part));
      const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, ctrl_z));
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(stops))} << (16 * part);
    }
    words[half] = bits;
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TOLVERIN_LINE_STOPS_AVX2 1
// The same in 32-byte words, a third of the instructions, where the processor has AVX2.
[[gnu::target("avx2")]] inline void MarkLineStopsAvx2(const uint8_t* buffer, uint64_t words[2]) {
  const __m256i cr = _mm256_set1_epi8(CR);
  const __m256i ctrl_z = _mm256_set1_epi8(CtrlZ);
  for (int half = 0; half < 2; ++half) {
    uint64_t bits = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i bytes =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + 64 * half + 32 * part));
      const __m256i stops =
          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, ctrl_z));
      bits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(stops))} << (32 * part);
    }
    words[half] = bits;
  }
}

// Read once, when the program starts. glibc has probed the processor already and gives its
// findings for the asking; libgcc's own probe runs a dozen CPUID instructions, each of which a
// virtual machine traps.
#if __has_include(<sys/platform/x86.h>)
inline const bool LineStopsHaveAvx2 = CPU_FEATURE_ACTIVE(AVX2);
#else
inline const bool LineStopsHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif
#endif

inline void MarkLineStops(const uint8_t* buffer, uint64_t words[2]) {
#if defined(TOLVERIN_LINE_STOPS_AVX2)
  if (LineStopsHaveAvx2) {
    MarkLineStopsAvx2(buffer, words);
    return;
  }
#endif
#if defined(__SSE2__)
  MarkLineStopsSse2(buffer, words);
#else
  MarkLineStopsBytewise(buffer, words);
#endif
}

// The index of the first marked byte in [from, limit), or limit; limit is at most 128.
inline uint16_t NextLineStop(const uint64_t words[2], uint16_t from, uint16_t limit) {
  if (from >= limit) return limit;
  uint16_t stop = 128;
  if (from < 64) {
    if (const uint64_t low = words[0] >> from << from) {
      stop = static_cast<uint16_t>(__builtin_ctzll(low));
    } else if (words[1] != 0) {
      stop = 64 + static_cast<uint16_t>(__builtin_ctzll(words[1]));
    }
  } else if (const uint64_t high = words[1] >> (from - 64) << (from - 64)) {
    stop = 64 + static_cast<uint16_t>(__builtin_ctzll(high));
  }
  return stop < limit ? stop : limit;
}
