// DOS find first: which entries a name or a pattern with * and ? and an attribute mask select,
// and the record that describes the one found.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/drive/drive.h"
#include "host/host.h"

bool HasWildcard(std::string_view name);

// Whether a code page 437 name matches a DOS pattern, without regard to ASCII case.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

// Hidden and system files, and directories, only when the mask asks for them.
bool SelectedByMask(uint16_t attributes, uint16_t mask);

// The found-file record of an entry.
void DescribeFound(const DriveEntry& entry, FoundFile* found);
