// The two code pages of the machine: Windows-1252 (ANSI, what Windows programs hold) and code
// page 437 (OEM, what DOS file names are made of), and how each maps to Unicode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr char NO_EQUIVALENT = '?';

// Byte for byte; ASCII is unchanged, a character the other page lacks becomes '?'.
char AnsiToOemByte(char ansi);
char OemToAnsiByte(char oem);

// The UTF-8 form of text in either page, as Linux names and the transcript hold it.
std::string AnsiToUtf8(std::string_view ansi);
std::string OemToUtf8(std::string_view oem);

// Equal but for the case of ASCII letters, as DOS compares names; other bytes must be equal.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// ASCII letters in upper case, the rest as it stands, as DOS shows names.
std::string AsciiUpper(std::string_view text);

// A UTF-8 Linux name in code page 437; what 437 cannot show, or bad UTF-8, becomes '?'.
std::string Utf8ToOem(std::string_view utf8);
