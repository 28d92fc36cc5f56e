// A box's text on a character screen: decoded from UTF-8 and wrapped to the box.
#include <gtest/gtest.h>

#include "host/boxes/screen_text.h"

namespace {

struct WrapCase {
  std::wstring text;
  size_t width;
  std::vector<std::wstring> lines;
};

const WrapCase WRAP_CASES[] = {
    {L"Restart in MSDOS mode now?", 40, {L"Restart in MSDOS mode now?"}},
    {L"Restart in MSDOS mode now?", 10, {L"Restart in", L"MSDOS mode", L"now?"}},
    {L"Restart in MSDOS", 7, {L"Restart", L"in", L"MSDOS"}},
    {L"a  b   c", 20, {L"a  b   c"}},
    {L"one    two", 5, {L"one", L"two"}},
    {L"Runtime-error-at-0001", 8, {L"Runtime-", L"error-at", L"-0001"}},
    {L"first\nsecond\r\nthird\rfourth", 20, {L"first", L"second", L"third", L"fourth"}},
    {L"above\n\nbelow", 20, {L"above", L"", L"below"}},
    {L"tab\there\x01", 20, {L"tab here?"}},
    {L"", 20, {L""}},
};

TEST(WrapText, LinesFitTheWidth) {
  for (const WrapCase& c : WRAP_CASES) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " + std::to_string(c.width));
    EXPECT_EQ(WrapText(c.text, c.width), c.lines);
  }
}

TEST(WideFromUtf8, DecodesAndReplacesBadBytes) {
  EXPECT_EQ(WideFromUtf8("Win'95 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), L"Win'95 \u00E9t\u00E9 \u20AC");
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            L"a\uFFFDb");
  EXPECT_EQ(WideFromUtf8("cut \xC3"), L"cut \uFFFD");
}

}  // namespace
