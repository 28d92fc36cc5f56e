/*
 * Produces the two outcomes the fuzzer compares: one by running the program on a recording host,
 * one from the rules and the model. Both are filled in the same RunOutcome form, so a plain ==
 * covers exit code, boxes, restart codes, files and attributes. A scenario fixes the Windows
 * version, the boot file's name, the mode and the answer for both sides.
 */
#include "tests/fuzz/run_outcome.h"

#include <cstdio>

#include "host/win16.h"
#include "switch/program.h"
#include "tests/fuzz/program_reset.h"
#include "tests/fuzz/rewrite_model.h"
#include "tests/recording_host.h"

namespace {

constexpr uint32_t Windows95 = 0x5F03;
constexpr uint32_t Windows310 = 0x0A03;
constexpr uint16_t BootFileAttributes = 0x27;  // read-only, hidden, system, archive
constexpr uint32_t RestartCode = 0x43;

std::string BootPath(const Scenario& scenario) {
  return scenario.win95 ? "c:\\msdos.sys" : "c:\\msdos.w40";
}

char ModeOf(const Scenario& scenario) { return scenario.win95 ? '0' : '1'; }

ShownBox Question(const Scenario& scenario) {
  return {scenario.win95 ? "Restart in MSDOS mode now?" : "Restart in Win'95 mode now?", true,
          MB_YESNOCANCEL};
}

ShownBox Notice(const Scenario& scenario) {
  return {scenario.win95 ? "MSDOS mode will be active upon next reboot."
                         : "Win'95 mode will be active upon next reboot.",
          true, MB_OK};
}

}  // namespace

Scenario ScenarioOf(uint8_t byte) {
  static constexpr int16_t answers[] = {IDNO, IDYES, IDCANCEL};
  // For the byte '2', which is 50, the low bit is clear and 25 % 3 is 1: Windows 95 and Yes.
  return {(byte & 1) == 0, answers[(byte >> 1) % 3]};
}

RunOutcome RunProgram(const Scenario& scenario, const std::string& contents) {
  RecordingHost host;
  host.version = scenario.win95 ? Windows95 : Windows310;
  host.answer = scenario.answer;
  host.files[BootPath(scenario)] = contents;
  host.attributes[BootPath(scenario)] = BootFileAttributes;
  ResetProgram();
  UseHost(host);
  RunOutcome outcome;
  try {
    // The host's stop arrives as an exception, which brings control back here with the exit code
    // instead of ending the fuzzer's process.
    ProgramEntry();
  } catch (const HostExit& stop) {
    outcome.exit_code = stop.code;
  }
  for (const Box& box : host.boxes) outcome.boxes.push_back({box.text, box.has_caption, box.style});
  outcome.restarts = host.restarts;
  outcome.files = host.files;
  outcome.boot_attributes = host.attributes[BootPath(scenario)];
  return outcome;
}

RunOutcome ExpectedOutcome(const Scenario& scenario, const std::string& contents) {
  RunOutcome outcome;
  outcome.exit_code = 0;
  outcome.boxes = {Question(scenario)};
  outcome.files = {{BootPath(scenario), contents}};
  // The same attributes are expected on every path, so a rewrite that clears them to write must
  // put them back.
  outcome.boot_attributes = BootFileAttributes;
  // Cancel is settled before the model is asked: even a malformed file then gives the question
  // alone and stays as it was.
  if (scenario.answer == IDCANCEL) return outcome;
  std::optional<std::string> rewritten = ModelRewrite(contents, ModeOf(scenario));
  if (!rewritten) {
    outcome.boxes.push_back({"Invalid format for MSDOS.*!", true, MB_OK});
    return outcome;
  }
  outcome.files[BootPath(scenario)] = *rewritten;
  if (scenario.answer == IDYES) outcome.restarts = {RestartCode};
  outcome.boxes.push_back(Notice(scenario));
  return outcome;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  // Unsigned matters: where char is signed, 0xE9 would reach snprintf as a negative int, print as
  // FFFFFFE9 and be cut to \xFF by the five-byte buffer.
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n    ";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Describe(const RunOutcome& outcome) {
  std::string out = "  exit code " + std::to_string(outcome.exit_code) + "\n";
  for (const ShownBox& box : outcome.boxes)
    out += "  box \"" + box.text + "\" style " + std::to_string(box.style) +
           (box.has_caption ? "" : " without caption") + "\n";
  for (uint32_t code : outcome.restarts) out += "  restart " + std::to_string(code) + "\n";
  for (const auto& [path, bytes] : outcome.files)
    out += "  file " + Escaped(path) + " (" + std::to_string(bytes.size()) + " bytes):\n    " +
           Escaped(bytes) + "\n";
  out += "  boot file attributes " + std::to_string(outcome.boot_attributes) + "\n";
  return out;
}
