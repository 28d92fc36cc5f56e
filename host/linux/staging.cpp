#include "host/linux/staging.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Cuts "-" and a number of one or more digits off the end of name; false when there is none.
bool CutNumber(std::string_view& name) {
  const size_t dash = name.rfind('-');
  if (dash == name.npos || dash + 1 == name.size()) return false;
  const std::string_view digits = name.substr(dash + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  name = name.substr(0, dash);
  return true;
}

}  // namespace

std::string StagingName(std::string_view target) {
  static unsigned staged = 0;
  static const std::string task = std::to_string(getpid());
  return std::string(STAGING_PREFIX) + std::string(target) + "-" + task + "-" +
         std::to_string(++staged);
}

bool IsStagingName(std::string_view name) {
  if (!name.starts_with(STAGING_PREFIX)) return false;
  name.remove_prefix(STAGING_PREFIX.size());
  return CutNumber(name) && CutNumber(name) && !name.empty();
}
