// XPM images drawn in the VGA palette: read from the lines of an XPM array or file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VgaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // VGA palette indices, row by row from the top
};

struct XpmRead {
  VgaImage image;
  std::string error;  // empty when read
};

// The image of an XPM array: a "w h colours chars" line, the colour lines ("#RRGGBB" only, each
// of the VGA palette) and the pixel rows. available: how many lines the array has, where known.
XpmRead ReadXpm(const char* const* lines, size_t available = SIZE_MAX);

// The string literals of an XPM file, in order: the lines of its array.
std::vector<std::string> XpmFileLines(std::string_view file_text);
