/*
 * Writes the prefixed line to standard error, falling back to a message box when there is no
 * usable handle or the write fails.
 */
#include "host/windows/complaint.h"

#include "host/windows/system.h"

#include "host/windows/line_text.h"

void Complain(const char* line) {
  static LineText text;
  text.Clear();
  text.Add("tolverin: ").Add(line).Add("\n");
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD put = 0;
  if (error && error != INVALID_HANDLE_VALUE &&
      WriteFile(error, text.Chars(), text.Length(), &put, nullptr)) {
    return;
  }
  MessageBoxA(nullptr, line, "tolverin", MB_OK | MB_ICONHAND);
}
