// tolverin on Linux: the host reads its command line, then runs the program on itself.
#include <unistd.h>

#include <string_view>

#include "host/linux/command_line.h"
#include "host/linux/complaint.h"
#include "host/linux/linux_host.h"
#include "switch/program.h"

namespace {

constexpr int REFUSED = 255;  // as for any other start the host refuses

void Write(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      Write(STDOUT_FILENO, HelpText());
      return 0;
    case CommandLine::Action::version:
      Write(STDOUT_FILENO, VersionText());
      return 0;
    case CommandLine::Action::refuse:
      Complain(line.refusal);
      Write(STDERR_FILENO, UsageText());
      return REFUSED;
    case CommandLine::Action::run:
      break;
  }
  LinuxHost host{OverEnvironment(line, ProcessEnvironment())};
  UseHost(host);
  ProgramEntry();
}
