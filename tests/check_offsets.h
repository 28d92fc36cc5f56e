// The offset that the report of each of the program's checks names, written out here so that a
// changed offset, or two checks that trade places, shows in the tests.
#pragma once
#include <cstdint>
#include <string_view>

struct PinnedCheck {
  std::string_view name;
  uint16_t offset;
};

inline constexpr PinnedCheck PinnedChecks[] = {
    // pass 1: scan for a key line
    {"OpenBootForScan", 0x0071}, {"ScanAtEnd", 0x0083}, {"ScanRead", 0x009C},
    {"CloseBootAfterScan", 0x00C5},
    // pass 2: the first line
    {"OpenBootForHeader", 0x00DE}, {"HeaderRead", 0x00F2}, {"CloseBootAfterHeader", 0x0157},
    // pass 3: copy to the temporary file
    {"OpenBootForCopy", 0x0170}, {"CreateTemp", 0x0182}, {"CopyAtEnd", 0x0194},
    {"CopyRead", 0x01AD}, {"CopyWrite", 0x0200}, {"CloseBootAfterCopy", 0x0219},
    {"CloseTempAfterCopy", 0x022B},
    // pass 4: copy back and insert
    {"OpenTempForCopyBack", 0x0244}, {"CreateBoot", 0x0267}, {"CopyBackAtEnd", 0x0279},
    {"CopyBackRead", 0x0292}, {"CopyBackWrite", 0x02AB}, {"InsertKeyWrite", 0x030A},
    {"CloseBoot", 0x0323}, {"CloseTemp", 0x0346}, {"EraseTemp", 0x0358},
};

// The pinned offset of the check of that name; 0 for a name not pinned.
constexpr uint16_t PinnedOffset(std::string_view name) {
  for (const PinnedCheck& check : PinnedChecks)
    if (check.name == name) return check.offset;
  return 0;
}
