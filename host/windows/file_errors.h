// Win32 error codes as DOS error numbers: the codes up to 39 began as DOS's, and keep their
// meaning; the later ones are mapped onto the nearest DOS number.
#pragma once
#include <cstdint>

// The request a failure came from, where one Win32 code means different things.
enum class FileRequest { NAME, ON_THE_WAY, READ, WRITE, CLOSE };

// 0 for a write that only came short (the disk is full): the program sees fewer bytes.
uint16_t DosErrorOf(unsigned long win32_error, FileRequest request);
