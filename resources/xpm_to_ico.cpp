// xpm_to_ico IN.xpm OUT.ico: writes the Windows icon of an XPM image drawn in the VGA palette.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "resources/ico_file.h"
#include "resources/xpm_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: xpm_to_ico IN.xpm OUT.ico\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // The iterators read the stream buffer directly and leave the stream's state alone, so reaching
  // the end is no failure here; a failed open is.
  if (!in) {
    std::cerr << "xpm_to_ico: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::vector<std::string> lines = XpmFileLines(text);
  std::vector<const char*> pointers;
  // These point into the strings of lines, which must stay unchanged until ReadXpm is done.
  for (const std::string& line : lines) pointers.push_back(line.c_str());
  // ReadXpm reads the first line before it compares counts, so even an empty list needs one
  // pointer; the count passed stays 0.
  if (pointers.empty()) pointers.push_back("");
  const XpmRead read = ReadXpm(pointers.data(), lines.size());
  if (!read.error.empty()) {
    std::cerr << "xpm_to_ico: " << argv[1] << ": " << read.error << "\n";
    return 1;
  }
  const std::vector<uint8_t> ico = IcoFromImage(read.image);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  if (!out) {
    std::cerr << "xpm_to_ico: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
