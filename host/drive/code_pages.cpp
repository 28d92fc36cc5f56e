#include "host/drive/code_pages.h"

#include <algorithm>
#include <array>

#include "host/ascii_case.h"
#include "host/utf8.h"

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> OEM_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Windows-1252, bytes 0x80 to 0x9F; 0xA0 to 0xFF are Latin-1 as they stand. The five unused
// bytes (81, 8D, 8F, 90, 9D) stand for the C1 controls of the same number, as Windows reads them.
constexpr std::array<char16_t, 32> ANSI_C1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char32_t OemToUnicode(unsigned char byte) { return byte < 0x80 ? byte : OEM_HIGH[byte - 0x80]; }

char32_t AnsiToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return ANSI_C1[byte - 0x80];
  return byte;
}

// The OEM byte for a character, or '?' when code page 437 lacks it.
char UnicodeToOem(char32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  for (unsigned i = 0; i < OEM_HIGH.size(); ++i) {
    if (OEM_HIGH[i] == code) return static_cast<char>(0x80 + i);
  }
  return NO_EQUIVALENT;
}

// The ANSI byte for a character, or '?' when Windows-1252 lacks it.
char UnicodeToAnsi(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (unsigned i = 0; i < ANSI_C1.size(); ++i) {
    if (ANSI_C1[i] == code) return static_cast<char>(0x80 + i);
  }
  return NO_EQUIVALENT;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = AsciiUpper(c);
  }
  return upper;
}

char AnsiToOemByte(char ansi) { return UnicodeToOem(AnsiToUnicode(ansi)); }

char OemToAnsiByte(char oem) { return UnicodeToAnsi(OemToUnicode(oem)); }

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  for (char byte : ansi) AppendUtf8(out, AnsiToUnicode(byte));
  return out;
}

std::string OemToUtf8(std::string_view oem) {
  std::string out;
  for (char byte : oem) AppendUtf8(out, OemToUnicode(byte));
  return out;
}

std::string Utf8ToOem(std::string_view utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) out += UnicodeToOem(NextUtf8(utf8, at));
  return out;
}
