#include "host/windows/transcript.h"

#include "host/windows/system.h"

#include "host/windows/line_text.h"

unsigned long Transcript::Open(const char* path) {
  Close();
  // Shared for reading and writing, so that a test may read it while the run goes on.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  file_ = file;
  return 0;
}

void Transcript::Close() {
  if (file_) CloseHandle(file_);
  file_ = nullptr;
}

unsigned long Transcript::RecordBox(uint16_t owner, const char* text, const char* caption,
                                    uint16_t style, int16_t result) {
  if (!file_) return 0;  // no line is formed for no transcript
  static LineText line;  // kept off the stack: it is 4 KiB
  line.Clear();
  line.Add(R"({"event":"box","owner":)").AddNumber(owner).Add(R"(,"caption":)");
  if (caption) {
    line.AddJsonAnsi(caption);
  } else {
    line.Add("null");
  }
  line.Add(R"(,"text":)").AddJsonAnsi(text ? text : "").Add(R"(,"style":)").AddNumber(style);
  line.Add(R"(,"result":)").AddNumber(result).Add("}\n");
  return WriteLine(line.Chars(), line.Length());
}

unsigned long Transcript::RecordRestart(uint32_t code, uint16_t reserved, bool restarted) {
  if (!file_) return 0;
  static LineText line;
  line.Clear();
  line.Add(R"({"event":"restart","code":)").AddNumber(static_cast<long>(code));
  line.Add(R"(,"reserved":)").AddNumber(reserved).Add(R"(,"outcome":)");
  line.Add(restarted ? R"("restarted"})" : R"("refused"})").Add("\n");
  return WriteLine(line.Chars(), line.Length());
}

unsigned long Transcript::RecordNotice(const char* text) {
  if (!file_) return 0;
  static LineText line;
  line.Clear();
  line.Add(R"({"event":"notice","text":)").AddJsonAnsi(text).Add("}\n");
  return WriteLine(line.Chars(), line.Length());
}

unsigned long Transcript::WriteLine(const char* line, unsigned length) {
  // At the end each time: another writer may have added to the file meanwhile.
  if (SetFilePointer(file_, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return GetLastError();
  }
  DWORD written = 0;
  if (!WriteFile(file_, line, length, &written, nullptr)) return GetLastError();
  return written == length ? 0 : ERROR_HANDLE_DISK_FULL;
}
