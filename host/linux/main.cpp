// tolverin on Linux: the host reads its command line, then runs the program on itself.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/linux/command_line.h"
#include "host/posix/complaint.h"
#include "host/linux/linux_host.h"
#include "host/posix/stop_signals.h"
#include "switch/program.h"

namespace {

constexpr int REFUSED = 255;  // as for any other start the host refuses

// Standard output as --help and --version leave it: a text that could not be written fails.
int Printed(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  Complain(std::string("cannot write to standard output: ") + std::strerror(errno));
  return REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreOutputSignals();  // --help into a closed pipe fails with 255, as a refused start
  // The heap grows once for all of a run's blocks and is not given back before the end: a
  // real-size run makes about a hundred and twenty system calls, and the trim was one of them.
  mallopt(M_TOP_PAD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      return Printed(HelpText());
    case CommandLine::Action::version:
      return Printed(VersionText());
    case CommandLine::Action::refuse:
      Complain(line.refusal);
      std::fputs(UsageText().c_str(), stderr);
      return REFUSED;
    case CommandLine::Action::run:
      break;
  }
  LinuxHost host{OverEnvironment(line, ProcessEnvironment()), NamedAsGiven(line)};
  UseHost(host);
  ProgramEntry();
}
