// The record of a run: one JSON object per line for each box and each restart request,
// appended to the file TOLVERIN_TRANSCRIPT names.
#pragma once
#include <cstdint>
#include <string>

#include "host/boxes/box.h"

class Transcript {
 public:
  Transcript() = default;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  ~Transcript() { Close(); }

  // Opens the file for appending, creating it if missing; 0 or the errno.
  int Open(const std::string& path);
  void Close();

  // Each writes its line at once, so that it is in the file before the next call; without an
  // open file they do nothing.
  void RecordBox(const BoxRequest& box, int16_t result);
  void RecordRestart(uint32_t code, uint16_t reserved, bool restarted);
  // What the host told the user on standard error while the task ran.
  void RecordNotice(const std::string& text);

 private:
  void WriteLine(const std::string& line);

  int fd_ = -1;
};
