// Writes a boot file of exactly SIZE bytes: the usual [Paths] and [Options] sections, BootWin=1
// among them, then lines of 10 to 70 characters, settings and comments, each ending in CR LF.
//
//   make_boot_file SIZE OUT
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr const char* Head =
    "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n\r\n"
    "[Options]\r\nBootMulti=1\r\nBootGUI=1\r\nBootWin=1\r\nDoubleBuffer=1\r\nNetwork=1\r\n"
    "Logo=0\r\n;\r\n";
constexpr size_t ShortestLine = 10;
constexpr size_t LongestLine = 70;
// none of them begins with BootWin=, so the file keeps its one key line
constexpr const char* Keys[] = {"BootDelay=", "BootKeys=", "BootMenu=", "BootSafe=", "BootWarn=",
                                "DblSpace=", "DrvSpace=", "LoadTop=", "AutoScan=", "WinDir="};
constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 \\.:";

std::mt19937 random_source(1995);  // a fixed seed: every run makes the same file

size_t Pick(size_t count) { return random_source() % count; }

// A line of exactly length characters, without its line end.
std::string Line(size_t length) {
  std::string line = Pick(3) == 0 ? std::string(Keys[Pick(std::size(Keys))]) : ";";
  while (line.size() < length) line += Letters[Pick(sizeof Letters - 1)];
  line.resize(length);
  return line;
}

void Put(std::FILE* out, const std::string& line) {
  std::fputs(line.c_str(), out);
  std::fputs("\r\n", out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_boot_file SIZE OUT\n");
    return 1;
  }
  const size_t size = std::strtoull(argv[1], nullptr, 10);
  const std::string head = Head;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out || size < head.size() + ShortestLine + 2) {
    std::fprintf(stderr, "make_boot_file: cannot make %s of %zu bytes\n", argv[2], size);
    return 1;
  }
  std::fputs(head.c_str(), out);
  size_t left = size - head.size();
  // random lines while more than two of the longest are left, then one or two to fill the size
  constexpr size_t Room = LongestLine + 2;
  while (left > 2 * Room) {
    const size_t length = ShortestLine + Pick(LongestLine - ShortestLine + 1);
    Put(out, Line(length));
    left -= length + 2;
  }
  if (left > Room) {
    const size_t first = (left - 4) / 2;
    Put(out, Line(first));
    left -= first + 2;
  }
  Put(out, Line(left - 2));
  return std::fclose(out) == 0 ? 0 : 1;
}
