// A box's text as a character screen shows it: decoded from UTF-8 and wrapped to a width.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Bad UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

// Lines of at most width characters, broken at spaces where a line has one and inside a word
// where it has none. CR, LF and CR LF end a line; a tab shows as a space, other controls as '?'.
std::vector<std::wstring> WrapText(std::wstring_view text, size_t width);
