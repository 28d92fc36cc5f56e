// The host's find first and set attributes, which report through HostStatus alone.
#pragma once
#include <cstdint>

#include "services/text_file.h"

extern uint16_t HostStatus;

// Looks for a file by its zero-terminated path; HostStatus 0 when one exists.
void FindFirst(const char* path, uint16_t attribute_mask);
// Sets the attributes of the file a TextFile is bound to.
void SetFileAttributes(const TextFile& file, uint16_t attributes);
