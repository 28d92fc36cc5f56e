// Compares a text with a pattern over at most limit positions, ASCII letters folded to upper
// case: 0 when they agree, else the folded text byte minus the folded pattern byte.
#pragma once
#include <cstdint>

int16_t BoundedCompare(const char* text, const char* pattern, uint16_t limit);
