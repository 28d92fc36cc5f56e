#include "switch/bounded_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "switch/folded_prefix.h"

#include "switch/stops.h"

TEST(BoundedCompare, PrefixTestsIgnoreAsciiCaseOnly) {
  struct Case {
    const char* text;
    const char* pattern;
    uint16_t limit;
    int16_t result;
  } cases[] = {
      {"BootWin=1", "BootWin=", 8, 0},
      {"bootwin=1", "BootWin=", 8, 0},
      {"BOOTWIN=", "BootWin=", 8, 0},
      {" BootWin=1", "BootWin=", 8, ' ' - 'B'},
      {"BootWin", "BootWin=", 8, 0 - '='},        // shorter text stops at its zero
      {"[Options", "[Options]", 9, 0 - ']'},
      {"[paths] junk", "[Paths]", 7, 0},
      {"anything", "xyz", 0, 0},                  // a limit of 0
      {"ab", "ab", 5, 0},                         // the pattern's zero ends the comparison
      {"abc", "ab", 5, 'C'},
      {"\xe4", "\xc4", 1, 0xe4 - 0xc4},           // no folding above ASCII
      {"\xff", "a", 1, 0xff - 'A'},               // bytes compare unsigned
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoundedCompare(c.text, c.pattern, c.limit), c.result) << c.text << " / " << c.pattern;
}

// The word-wise prefix test agrees with the byte-by-byte compare over the pattern's length, on
// the patterns the passes test and on random texts rich in their letters, cases and neighbours.
TEST(FoldedPrefix, AgreesWithBoundedCompare) {
  const char* patterns[] = {"BootWin=", "[Paths]", "[Options]", "a", "@[`{", "0123456789abcdef"};
  const char alphabet[] = "BOOTWINbootwin=[]PATHSpathsOPTIONSoptions@`{ \x00\xc4\xe4\xff\x60\x40";
  std::mt19937 random(10);
  for (const char* pattern : patterns) {
    const auto length = static_cast<uint16_t>(std::strlen(pattern));
    const FoldedPrefix prefix(pattern, length);
    for (int round = 0; round < 20000; ++round) {
      char text[FoldedPrefix::TEXT_SPAN + 1] = {};
      // mostly the pattern with a byte or two changed, so that near misses are common
      for (uint16_t i = 0; i < FoldedPrefix::TEXT_SPAN; ++i) {
        const bool keep = i < length && random() % 4 != 0;
        const char other = alphabet[random() % (sizeof alphabet - 1)];
        text[i] = keep ? static_cast<char>(pattern[i] ^ (random() % 2 ? 0x20 : 0)) : other;
      }
      EXPECT_EQ(prefix.Begins(text), BoundedCompare(text, pattern, length) == 0)
          << pattern << " / " << text;
    }
  }
}

TEST(Report, FillsNumberSegmentAndOffset) {
  struct Case {
    uint16_t error, segment, offset;
    const char* report;
  } cases[] = {
      {2, 1, 0x1A, "Runtime error 002 at 0001:001A."},
      {101, 1, 0x0200, "Runtime error 101 at 0001:0200."},
      {261, 0xABCD, 0xFFFF, "Runtime error 005 at ABCD:FFFF."},  // the low 8 bits of the number
  };
  for (const Case& c : cases) {
    char report[32];
    FillReport(report, c.error, c.segment, c.offset);
    EXPECT_STREQ(report, c.report);
  }
}
