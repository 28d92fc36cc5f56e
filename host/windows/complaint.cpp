#include "host/windows/complaint.h"

#include "host/windows/system.h"

#include "host/windows/line_text.h"

bool TellOnStandardError(const char* line) {
  static LineText text;
  text.Clear();
  text.Add("tolverin: ").Add(line).Add("\n");
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD put = 0;
  return error && error != INVALID_HANDLE_VALUE &&
         WriteFile(error, text.Chars(), text.Length(), &put, nullptr);
}

void Complain(const char* line) {
  if (!TellOnStandardError(line)) MessageBoxA(nullptr, line, "tolverin", MB_OK | MB_ICONHAND);
}
