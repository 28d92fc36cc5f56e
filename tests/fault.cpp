/*
 * Turns text such as "write:1:short" into a Fault, or into nullopt when it cannot.
 */
#include "tests/fault.h"

#include <cstdlib>

std::optional<Fault> ParseFault(const std::string& text) {
  const size_t first = text.find(':');
  const size_t second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  Fault fault{text.substr(0, first), std::atoi(text.substr(first + 1).c_str()), 0};
  const std::string error = text.substr(second + 1);
  if (error != "short") fault.error = static_cast<uint16_t>(std::atoi(error.c_str()));
  // atoi gives 0 where no number starts, so "write:x:5" and "write:1:x" are refused.
  if (fault.occurrence < 1 || (error != "short" && fault.error == 0)) return std::nullopt;
  return fault;
}
