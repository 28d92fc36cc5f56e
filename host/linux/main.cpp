// tolverin on Linux: the host reads its command line, then runs the program on itself.
#include <malloc.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "host/linux/command_line.h"
#include "host/linux/drive_chooser.h"
#include "host/posix/complaint.h"
#include "host/linux/linux_host.h"
#include "host/linux/status.h"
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

// The heap grows once for all of a run's blocks and is not given back before the end: a
// real-size run makes about a hundred and twenty system calls, and the trim was one of them. Set
// before the C++ runtime's own static blocks are taken, so that its first growth is the one.
[[gnu::constructor(101)]] void PadTheHeap() {
  mallopt(M_TOP_PAD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

int main(int argc, char** argv) {
  IgnoreOutputSignals();  // --help into a closed pipe fails with 255, as a refused start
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
  // A run from the desktop with no drive C: set asks for one first; cancelled, it ends there.
  DriveAsked asked = AskForDriveIfWanted(OverEnvironment(line, ProcessEnvironment()));
  if (asked.end == DriveAsked::End::cancelled) {
    // Ended as a run ends: the toolkit the chooser loaded keeps what it took until the process
    // goes, which an exit's handlers would otherwise walk and report.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (asked.end == DriveAsked::End::refused) {
    Complain(asked.refusal);
    return REFUSED;
  }
  const Environment environment = std::move(asked.environment);
  // The status query reads the settings alone, and runs no task; a switch reads them once.
  const std::optional<std::string> status = environment(STATUS_SETTING);
  if (status && status->find_first_not_of(" \t\r\n\v\f") != std::string::npos) {
    const SettingsRead read = ReadSettings(environment, NamedAsGiven(line));
    if (!read.refusal.empty()) {
      Complain(read.refusal);
      return REFUSED;
    }
    return RunStatus(read.settings);
  }
  LinuxHost host{environment, NamedAsGiven(line)};
  UseHost(host);
  ProgramEntry();
}
