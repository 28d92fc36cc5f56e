#include "host/json_text.h"

#include <cstdio>

#include "host/drive/code_pages.h"

namespace {

void AppendEscape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

unsigned char ByteAt(std::string_view text, size_t at) {
  return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// How many bytes the character at text[at] takes in well-formed UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 where no character begins.
size_t Utf8Length(std::string_view text, size_t at) {
  const unsigned char lead = ByteAt(text, at);
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead byte; the others are any continuation byte.
  unsigned char low = 0x80, high = 0xBF;
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (ByteAt(text, at + 1) < low || ByteAt(text, at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((ByteAt(text, at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The code of a two-byte character, for telling the C1 controls (U+0080 to U+009F).
unsigned TwoByteCode(std::string_view text, size_t at) {
  return (ByteAt(text, at) & 0x1F) << 6 | (ByteAt(text, at + 1) & 0x3F);
}

}  // namespace

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char byte = utf8[at];
    const size_t length = Utf8Length(utf8, at);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F || length == 0) {
      AppendEscape(out, byte);  // a byte of no character: its Latin-1 reading
    } else if (length == 2 && TwoByteCode(utf8, at) <= 0x9F) {
      AppendEscape(out, TwoByteCode(utf8, at));
    } else {
      out.append(utf8.substr(at, length));
    }
    at += length == 0 ? 1 : length;
  }
  return out + "\"";
}

std::string TerminalText(std::string_view utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char byte = utf8[at];
    const size_t length = Utf8Length(utf8, at);
    const bool control = byte < 0x20 || byte == 0x7F || length == 0 ||
                         (length == 2 && TwoByteCode(utf8, at) <= 0x9F);
    out.append(control ? std::string_view("?") : utf8.substr(at, length));
    at += length == 0 ? 1 : length;
  }
  return out;
}

std::string JsonQuotedAnsi(std::string_view ansi) { return JsonQuoted(AnsiToUtf8(ansi)); }

std::string PrintableAscii(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}
