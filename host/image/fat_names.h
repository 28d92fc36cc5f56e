// Names in FAT directory entries: the eleven bytes of a short name, base and extension padded
// with blanks, as DOS shows them ("MSDOS.SYS"), and the checksum that ties long-name entries to
// the short name they belong to.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t SHORT_NAME_BYTES = 11;

// "BASE.EXT", or "BASE" for an empty extension, in code page 437.
std::string ShortNameText(const uint8_t* raw);

// The stored form of a DOS name, ASCII letters in upper case; false for a name no short entry
// can hold (more than 8.3, a second dot, a character DOS refuses in names).
bool MakeShortName(std::string_view name, uint8_t* raw);

uint8_t LongNameChecksum(const uint8_t* raw);
