/*
 * Decodes text and wraps it in one pass that holds a single unfinished line, moving it to the
 * result at a line end or when the next character does not fit; width counts characters, not
 * screen columns.
 */
#include "host/boxes/screen_text.h"

#include "host/utf8.h"

namespace {

wchar_t Shown(wchar_t c) {
  if (c == L'\t') return L' ';
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return L'?';
  return c;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  for (size_t at = 0; at < utf8.size();) wide += static_cast<wchar_t>(NextUtf8(utf8, at));
  return wide;
}

std::vector<std::wstring> WrapText(std::wstring_view text, size_t width) {
  if (width == 0) width = 1;
  std::vector<std::wstring> lines;
  std::wstring line;
  bool wrapped = false;  // the line goes on from a wrap, so its leading spaces are dropped
  auto end_line = [&](bool by_wrap) {
    // For a line of spaces alone the search gives npos, and npos + 1 is 0, so the whole line is
    // erased.
    if (by_wrap) line.erase(line.find_last_not_of(L' ') + 1);
    lines.push_back(line);
    line.clear();
    wrapped = by_wrap;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') {
      if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      end_line(false);
      continue;
    }
    const wchar_t c = Shown(text[i]);
    if (c == L' ' && line.empty() && wrapped) continue;
    if (line.size() < width) {
      line += c;
    } else if (c == L' ') {
      end_line(true);
    } else if (const size_t space = line.rfind(L' '); space == std::wstring::npos) {
      end_line(true);
      line = c;
    } else {
      // The unfinished word moves down whole: at width 5, "ab cde" leaves "ab" and goes on with
      // "cde".
      std::wstring rest = line.substr(space + 1);
      line.erase(space);
      end_line(true);
      line = rest + c;
    }
  }
  // Empty text still gives one empty line, but a line end at the very end adds none.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}
