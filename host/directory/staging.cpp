#include "host/directory/staging.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t SHORT_TASK_DIGITS = 7;   // the kernel's largest task number, 4194304, fits
constexpr size_t SHORT_COUNT_DIGITS = 3;  // the extension
constexpr unsigned SHORT_COUNTS = 1000;

unsigned staged = 0;  // staging names given in this task

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts "-" and a number of one or more digits off the end of name; false when there is none.
bool CutNumber(std::string_view& name) {
  const size_t dash = name.rfind('-');
  if (dash == name.npos || !AllDigits(name.substr(dash + 1))) return false;
  name = name.substr(0, dash);
  return true;
}

bool IsShortStagingName(std::string_view name) {
  return name.size() == 1 + SHORT_TASK_DIGITS + 1 + SHORT_COUNT_DIGITS &&
         name[0] == SHORT_STAGING_MARK && AllDigits(name.substr(1, SHORT_TASK_DIGITS)) &&
         name[1 + SHORT_TASK_DIGITS] == '.' &&
         AllDigits(name.substr(2 + SHORT_TASK_DIGITS));
}

}  // namespace

std::string StagingName(std::string_view target) {
  static const std::string task = std::to_string(getpid());
  return std::string(STAGING_PREFIX) + std::string(target) + "-" + task + "-" +
         std::to_string(++staged);
}

std::string ShortStagingName() {
  // The count wraps: a task never has a thousand files open at once.
  char name[16];
  std::snprintf(name, sizeof name, "%c%0*u.%0*u", SHORT_STAGING_MARK,
                static_cast<int>(SHORT_TASK_DIGITS), static_cast<unsigned>(getpid()),
                static_cast<int>(SHORT_COUNT_DIGITS), ++staged % SHORT_COUNTS);
  return name;
}

bool IsStagingName(std::string_view name) {
  if (IsShortStagingName(name)) return true;
  if (!name.starts_with(STAGING_PREFIX)) return false;
  name.remove_prefix(STAGING_PREFIX.size());
  return CutNumber(name) && CutNumber(name) && !name.empty();
}
