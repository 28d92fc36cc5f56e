/*
 * Works out on plain strings what a rewrite must leave in a boot file. The text is cut at the
 * first Ctrl-Z, split into lines, checked, and joined again with CR LF behind each line, even
 * where the input's last line had none. Nothing comes back when the first line is neither section
 * header or an LF stands without its CR.
 */
#include "tests/fuzz/rewrite_model.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char CtrlZ = '\x1a';
constexpr std::string_view Key = "BootWin=";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The program sees a line as zero-terminated text, so a NUL inside the prefix breaks the match.
bool Begins(const std::string& line, std::string_view prefix) {
  std::string_view text(line.c_str());
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return Upper(p) == Upper(t); });
}

// Lines end at CR, which takes an LF right behind it along; a last line may lack its end.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // Without a further CR, find gives npos and the minimum turns that into the text's end; at
    // then passes the size and the loop stops.
    size_t end = std::min(text.find(CR, at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
    if (at < text.size() && text[at] == LF) ++at;
  }
  return lines;
}

bool HasBareLf(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == LF && (i == 0 || text[i - 1] != CR)) return true;
  return false;
}

}  // namespace

std::optional<std::string> ModelRewrite(const std::string& contents, char mode) {
  std::string_view text(contents);
  text = text.substr(0, text.find(CtrlZ));
  std::vector<std::string> lines = SplitLines(text);
  std::string first = lines.empty() ? std::string() : lines.front();
  if (!(Begins(first, "[Paths]") || Begins(first, "[Options]")) || HasBareLf(text))
    return std::nullopt;

  bool has_key = std::any_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return Begins(line, Key); });
  std::string result;
  for (std::string line : lines) {
    // Begins has matched the whole key, so the index behind it is within the line or just at its
    // end. With mode '0', "BootWin=" grows to "BootWin=0", while "BootWin=15" becomes
    // "BootWin=05": one character is replaced and the rest stays.
    if (has_key && Begins(line, Key)) {
      if (line.size() == Key.size()) line += mode;
      else line[Key.size()] = mode;
    }
    result += line + "\r\n";
    if (!has_key && Begins(line, "[Options]")) result += std::string(Key) + mode + "\r\n";
  }
  return result;
}
