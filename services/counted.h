// Length-prefixed strings of at most 255 characters, as the program keeps its paths.
#pragma once
#include <cstdint>

struct CountedString {
  uint8_t length;
  char text[255];
};

// The counted form of a literal, made at compile time.
template <unsigned N>
constexpr CountedString Counted(const char (&literal)[N]) {
  static_assert(N - 1 <= 255, "a counted string holds at most 255 characters");
  CountedString counted{};
  counted.length = N - 1;
  for (unsigned i = 0; i + 1 < N; ++i) counted.text[i] = literal[i];
  return counted;
}

template <unsigned N>
constexpr uint16_t LengthOf(const char (&)[N]) {
  return N - 1;
}
