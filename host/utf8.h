// Decoding UTF-8, the one way the host reads it: Linux names, and box texts on a screen.
#pragma once
#include <cstddef>
#include <string_view>

constexpr char32_t UTF8_REPLACEMENT = U'\uFFFD';

// The character at text[at], moving at past it. A byte that cannot begin a character (a
// continuation byte, 0xF8 and up) or a sequence cut short gives U+FFFD and is passed alone.
constexpr char32_t NextUtf8(std::string_view text, size_t& at) {
  const unsigned char lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const int more = lead >= 0xF8 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0) return UTF8_REPLACEMENT;
  char32_t code = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      return UTF8_REPLACEMENT;
    }
    code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return code;
}
