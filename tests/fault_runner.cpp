// The program on the Linux host, with one chosen request failed (TOLVERIN_TEST_FAIL), every file
// request logged (TOLVERIN_TEST_CALLS) and the version overridden (TOLVERIN_TEST_VERSION).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/linux/linux_host.h"
#include "switch/program.h"
#include "tests/faulty_host.h"

int main() {
  Environment environment = ProcessEnvironment();
  std::optional<Fault> fault;
  if (auto text = environment("TOLVERIN_TEST_FAIL")) {
    fault = ParseFault(*text);
    if (!fault) {
      std::fprintf(stderr, "fault_runner: cannot read TOLVERIN_TEST_FAIL=%s\n", text->c_str());
      return 255;
    }
  }
  std::FILE* log = nullptr;
  if (auto path = environment("TOLVERIN_TEST_CALLS")) log = std::fopen(path->c_str(), "w");
  std::optional<uint32_t> version;
  if (auto text = environment("TOLVERIN_TEST_VERSION"))
    version = static_cast<uint32_t>(std::strtoul(text->c_str(), nullptr, 16));

  LinuxHost host{environment};
  FaultyHost faulty{host, fault, log, version};
  UseHost(faulty);
  ProgramEntry();
}
