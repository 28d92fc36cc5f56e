#include <gtest/gtest.h>

#include <string>

#include "host/drive/code_pages.h"
#include "host/linux/linux_host.h"

namespace {

// Conversions need no settings: a host that would refuse to start converts all the same.
LinuxHost& Host() {
  static LinuxHost host{[](const char*) { return std::optional<std::string>(); }};
  return host;
}

std::string AnsiToOem(std::string text) {
  Host().AnsiToOem(text.c_str(), text.data());
  return text;
}

std::string OemToAnsi(std::string text) {
  Host().OemToAnsi(text.c_str(), text.data());
  return text;
}

TEST(CodePages, CharactersBothPagesHaveGoBothWays) {
  const std::pair<std::string, std::string> pairs[] = {
      {"MSDOS.SYS, C:\\ BootWin=1 ~", "MSDOS.SYS, C:\\ BootWin=1 ~"},
      {"\xE9t\xE9", "\x82t\x82"},        // été
      {"\xFC\xC4\xDF", "\x81\x8E\xE1"},  // üÄß
      {"\xA3\xBD\xA0", "\x9C\xAB\xFF"},  // £½ and no-break space
      {"\x83", "\x9F"},                  // ƒ, in Windows-1252's 80-9F block
  };
  for (const auto& [ansi, oem] : pairs) {
    EXPECT_EQ(AnsiToOem(ansi), oem);
    EXPECT_EQ(OemToAnsi(oem), ansi);
  }
}

TEST(CodePages, CharactersTheOtherPageLacksBecomeQuestionMarks) {
  EXPECT_EQ(AnsiToOem("\x80 \xBE \x81"), "? ? ?");  // €, ¾, an unused byte
  EXPECT_EQ(OemToAnsi("\xC4 \xE0 \xB0"), "? ? ?");  // ─, α, ░
}

TEST(CodePages, LinuxNamesAreUtf8) {
  EXPECT_EQ(OemToUtf8("CAF\x82.TXT"), "CAF\xC3\xA9.TXT");
  EXPECT_EQ(OemToUtf8("\xC4"), "\xE2\x94\x80");
  EXPECT_EQ(Utf8ToOem("caf\xC3\xA9\xE2\x94\x80"), "caf\x82\xC4");
  EXPECT_EQ(Utf8ToOem("\xE2\x82\xAC|\xFF|\xC3"), "?|?|?");  // €, bad bytes, a cut-off character
  // 0xF8 and up begin no character, as on the box screens: each byte stands alone.
  EXPECT_EQ(Utf8ToOem("\xF8\x80\x83\xA9"), "????");
  EXPECT_EQ(AnsiToUtf8("\x80\x81\xE9"), "\xE2\x82\xAC\xC2\x81\xC3\xA9");
}

}  // namespace
