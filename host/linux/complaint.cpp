#include "host/linux/complaint.h"

#include <unistd.h>

#include <cerrno>
#include <string>

void Complain(std::string_view line) {
  const std::string text = "tolverin: " + std::string(line) + "\n";
  while (write(STDERR_FILENO, text.data(), text.size()) < 0 && errno == EINTR) {
  }
}
