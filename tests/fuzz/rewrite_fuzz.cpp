// libFuzzer's entry: the whole program on arbitrary boot files, held against the model. The first
// byte picks the scenario (run_outcome.h), the rest is the boot file's contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/run_outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Scenario scenario = ScenarioOf(data[0]);
  std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
  RunOutcome got = RunProgram(scenario, contents);
  RunOutcome expected = ExpectedOutcome(scenario, contents);
  if (got == expected) return 0;
  std::fprintf(stderr,
               "program and model disagree (Windows %s, answer %d)\ninput (%zu bytes):\n    %s\n"
               "expected:\n%sgot:\n%s",
               scenario.win95 ? "95" : "3.10", scenario.answer, contents.size(),
               Escaped(contents).c_str(), Describe(expected).c_str(), Describe(got).c_str());
  std::abort();  // libFuzzer keeps the input as a crash file
}
