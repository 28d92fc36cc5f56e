/*
 * Sends prefixed lines to standard error; a notice is also counted and then handed to the
 * installed callback.
 */
#include "host/posix/complaint.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "host/posix/retried_calls.h"

namespace {

std::function<void(const std::string&)> noticed;
unsigned told = 0;

}  // namespace

void Complain(std::string_view line) {
  const std::string text = "tolverin: " + std::string(line) + "\n";
  size_t put;
  WriteWhole(STDERR_FILENO, text.data(), text.size(), &put);  // nowhere left to tell a failure
}

void Notice(const std::string& line) {
  ++told;
  Complain(line);
  if (noticed) noticed(line);
}

// Replaces the callback set before; an empty function turns it off.
void WhenNoticed(std::function<void(const std::string&)> also) { noticed = std::move(also); }

unsigned NoticesTold() { return told; }
