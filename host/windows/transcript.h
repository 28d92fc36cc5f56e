// The record of a run, TOLVERIN_TRANSCRIPT: one JSON object a line for each box, restart request
// and notice, in the Linux host's format, appended to the file.
#pragma once
#include <cstdint>

class Transcript {
 public:
  ~Transcript() { Close(); }

  // Opens the file for appending, creating it if missing; the Win32 error, or 0.
  unsigned long Open(const char* path);
  void Close();

  // Each is in the file before it returns; without a transcript they do nothing. 0, or the
  // Win32 error of a write that failed.
  unsigned long RecordBox(uint16_t owner, const char* text, const char* caption, uint16_t style,
                          int16_t result);
  unsigned long RecordRestart(uint32_t code, uint16_t reserved, bool restarted);
  // What the host told the user on standard error while the task ran.
  unsigned long RecordNotice(const char* text);

 private:
  unsigned long WriteLine(const char* line, unsigned length);

  void* file_ = nullptr;  // the open file's HANDLE
};
