/*
 * Appends text, numbers and JSON strings to one fixed buffer. Each appended byte passes through
 * AddByte, which keeps the limit and the terminator, so no caller checks for room. The Add calls
 * return the line itself, so that pieces chain.
 */
#include "host/windows/line_text.h"

namespace {

// Unicode for Windows-1252's 80h to 9Fh; 0 where the code page leaves a byte unused, which is
// then carried as the C1 control of the same number. The other bytes are Latin-1.
constexpr uint16_t HIGH_CONTROLS[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char HEX[] = "0123456789abcdef";

}  // namespace

// A full line drops the byte and rewrites the terminator at chars_[4096], the one place kept
// beyond CAPACITY.
void LineText::AddByte(char byte) {
  if (length_ < CAPACITY) chars_[length_++] = byte;
  chars_[length_] = '\0';
}

LineText& LineText::Add(const char* text) {
  while (text && *text) AddByte(*text++);
  return *this;
}

LineText& LineText::AddNumber(long value) {
  char digits[12];
  int count = 0;
  // Subtracted as unsigned: negating the lowest long would overflow.
  unsigned long left = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  // Lowest digit first and at least one, so that 0 gives "0"; the loop below turns them round.
  do {
    digits[count++] = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left != 0);
  if (value < 0) AddByte('-');
  while (count > 0) AddByte(digits[--count]);
  return *this;
}

LineText& LineText::AddJsonAnsi(const char* ansi) {
  AddByte('"');
  for (const char* at = ansi; at && *at; ++at) {
    const unsigned char byte = *at;
    unsigned code = byte;
    if (byte >= 0x80 && byte < 0xA0 && HIGH_CONTROLS[byte - 0x80] != 0) {
      code = HIGH_CONTROLS[byte - 0x80];
    }
    if (byte == '"' || byte == '\\') {
      AddByte('\\');
      AddByte(static_cast<char>(byte));
    } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      Add("\\u00");
      AddByte(HEX[code >> 4]);
      AddByte(HEX[code & 0xF]);
    } else if (code < 0x80) {
      AddByte(static_cast<char>(code));
    } else if (code < 0x800) {
      // E9h gives C3 A9.
      AddByte(static_cast<char>(0xC0 | code >> 6));
      AddByte(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      // 80h, mapped to 20ACh, gives E2 82 AC.
      AddByte(static_cast<char>(0xE0 | code >> 12));
      AddByte(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      AddByte(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  AddByte('"');
  return *this;
}
