/*
 * Turns XPM text into palette indices: XpmFileLines cuts the quoted strings out of a file's text,
 * and ReadXpm parses such strings. ReadXpm takes the sizes from the header, has ReadColour map
 * each pixel key to a palette index, then looks up the rows key by key. The first failure is kept
 * in the error field and ends the work, so the image may be incomplete whenever error is set.
 */
#include "resources/xpm_image.h"

#include <map>
#include <sstream>

#include "resources/vga_palette.h"

namespace {

std::optional<Rgb> HexColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  // The casts keep the low byte of each shift: #00FF80 gives red 0, green 255, blue 128.
  return Rgb{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value)};
}

// The colour of a colour line's "c" key, as a VGA index; the error otherwise.
std::string ReadColour(const std::string& line, size_t chars,
                       std::map<std::string, uint8_t>& colours) {
  if (line.size() <= chars) return "colour line too short: \"" + line + "\"";
  std::istringstream keys(line.substr(chars));
  std::string key, value;
  while (keys >> key >> value) {
    if (key != "c") continue;
    const std::optional<Rgb> rgb = HexColour(value);
    if (!rgb) return "colour is not #RRGGBB: " + value;
    const std::optional<uint8_t> index = VgaIndexOf(*rgb);
    if (!index) return "colour is not of the VGA palette: " + value;
    // The key is cut by length, not read as a word, since it may contain spaces; a repeated key
    // takes the later colour.
    colours[line.substr(0, chars)] = *index;
    return {};
  }
  return "colour line without a c key: \"" + line + "\"";
}

}  // namespace

XpmRead ReadXpm(const char* const* lines, size_t available) {
  XpmRead read;
  std::istringstream header(lines[0]);
  int count = 0;
  size_t chars = 0;
  if (!(header >> read.image.width >> read.image.height >> count >> chars) || chars == 0 ||
      read.image.width <= 0 || read.image.height <= 0 || count <= 0) {
    read.error = "bad XPM header: \"" + std::string(lines[0]) + "\"";
    return read;
  }
  // The header has been read by now, so lines must hold at least one entry even when available is
  // 0.
  if (available < 1 + static_cast<size_t>(count) + static_cast<size_t>(read.image.height)) {
    read.error = "XPM has fewer lines than its header says";
    return read;
  }
  std::map<std::string, uint8_t> colours;
  for (int i = 0; i < count && read.error.empty(); ++i) {
    read.error = ReadColour(lines[1 + i], chars, colours);
  }
  for (int y = 0; y < read.image.height && read.error.empty(); ++y) {
    const std::string row = lines[1 + count + y];
    // With 2 characters a pixel, a row 32 pixels wide needs 64, so the steps below cut whole keys.
    if (row.size() != chars * static_cast<size_t>(read.image.width)) {
      read.error = "row " + std::to_string(y) + " is not " + std::to_string(read.image.width) +
                   " pixels wide";
    }
    for (size_t at = 0; at < row.size() && read.error.empty(); at += chars) {
      const auto colour = colours.find(row.substr(at, chars));
      if (colour == colours.end())
        read.error = "row " + std::to_string(y) + ": unknown pixel";
      else
        read.image.pixels.push_back(colour->second);
    }
  }
  return read;
}

std::vector<std::string> XpmFileLines(std::string_view file_text) {
  std::vector<std::string> lines;
  bool in_comment = false;
  for (size_t at = 0; at < file_text.size(); ++at) {
    const std::string_view two = file_text.substr(at, 2);
    if (in_comment || two == "/*") {
      if (two == "*/")
        in_comment = false;
      else if (two == "/*")
        in_comment = true;
      else
        continue;
      // Steps over the delimiter's second character, so the star that opens a comment is not also
      // taken as the start of its end.
      ++at;
    } else if (file_text[at] == '"') {
      const size_t end = file_text.find('"', at + 1);
      // An unclosed quote ends the scan; the lines found before it are kept.
      if (end == std::string_view::npos) break;
      lines.emplace_back(file_text.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  return lines;
}
