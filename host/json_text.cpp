#include "host/json_text.h"

#include <cstdio>

#include "host/drive/code_pages.h"

namespace {

void AppendEscape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

// UTF-8 for U+0080 to U+009F, the C1 controls: C2 followed by 80 to 9F.
bool IsC1(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (size_t at = 0; at < utf8.size(); ++at) {
    const unsigned char byte = utf8[at];
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(out, byte);
    } else if (IsC1(utf8, at)) {
      AppendEscape(out, static_cast<unsigned char>(utf8[++at]));
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

std::string JsonQuotedAnsi(std::string_view ansi) { return JsonQuoted(AnsiToUtf8(ansi)); }

std::string PrintableAscii(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}
