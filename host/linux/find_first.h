// DOS find first: the first file in a directory that a name or a pattern with * and ? and an
// attribute mask select.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "host/linux/drive.h"

uint16_t FindFirstFile(const Drive& drive, const char* path, uint16_t mask, FoundFile* found);

// Whether a code page 437 name matches a DOS pattern, without regard to ASCII case.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);
