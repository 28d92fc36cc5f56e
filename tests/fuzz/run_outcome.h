// One run of the whole program on an in-memory drive C:, and the end the rules give it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the first fuzz byte picks: an even byte Windows 95, an odd one 3.10; (byte >> 1) % 3 the
// answer No, Yes, Cancel. As digits: '0' and '1' answer No, '2' and '3' Yes, '4' and '5' Cancel.
struct Scenario {
  bool win95;      // Windows 95 and c:\msdos.sys with mode '0', else 3.10 and c:\msdos.w40 with '1'
  int16_t answer;  // to the question
};

Scenario ScenarioOf(uint8_t byte);

struct ShownBox {
  std::string text;
  bool has_caption;
  uint16_t style;
  bool operator==(const ShownBox&) const = default;
};

struct RunOutcome {
  int exit_code = -1;  // -1: the program came back without a stop
  std::vector<ShownBox> boxes;
  std::vector<uint32_t> restarts;             // the codes of the restart requests
  std::map<std::string, std::string> files;  // drive C: at the end
  uint16_t boot_attributes = 0;
  bool operator==(const RunOutcome&) const = default;
};

RunOutcome RunProgram(const Scenario& scenario, const std::string& contents);
RunOutcome ExpectedOutcome(const Scenario& scenario, const std::string& contents);
std::string Describe(const RunOutcome& outcome);
// Bytes made readable: CR and LF shown as \r and \n (a new line after each \n), others as \xNN.
std::string Escaped(const std::string& bytes);
