#include "host/linux/complaint.h"

#include <unistd.h>

#include <string>

#include "host/linux/retried_calls.h"

void Complain(std::string_view line) {
  const std::string text = "tolverin: " + std::string(line) + "\n";
  size_t put;
  WriteWhole(STDERR_FILENO, text.data(), text.size(), &put);  // nowhere left to tell a failure
}
