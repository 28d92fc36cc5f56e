#include "host/windows/windows_host.h"

#include "host/windows/system.h"

#include "host/windows/complaint.h"
#include "host/windows/focus.h"
#include "host/windows/line_text.h"
#include "host/windows/restart.h"
#include "host/windows/version_view.h"

namespace {

constexpr uint16_t INSTANCE = 1;  // the one task's instance handle
constexpr unsigned SETTING_SIZE = 1024;

// A variable's value, a value of blanks alone made empty; false when it is not set.
bool ReadSetting(const char* name, char* value) {
  SetLastError(NO_ERROR);
  const DWORD length = GetEnvironmentVariableA(name, value, SETTING_SIZE);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  if (length >= SETTING_SIZE) value[0] = '\0';  // too long to be a setting of ours
  bool blank = true;
  for (const char* at = value; *at; ++at) {
    if (*at != ' ' && *at != '\t' && *at != '\r' && *at != '\n') blank = false;
  }
  if (blank) value[0] = '\0';
  return true;
}

void Copy(const char* text, char* to, unsigned size) { lstrcpynA(to, text, size); }

// The Win32 error's own text, its line end left out.
void AddSystemMessage(LineText& line, unsigned long error) {
  char message[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                     0, message, sizeof message, nullptr) == 0) {
    line.Add("error ").AddNumber(static_cast<long>(error));
    return;
  }
  for (char* at = message; *at; ++at) {
    if (*at == '\r' || *at == '\n') *at = '\0';
  }
  line.Add(message);
}

}  // namespace

WindowsHost::WindowsHost() {
  static char value[SETTING_SIZE];
  static LineText why;
  why.Clear();
  if (ReadSetting(ANSWERS_SETTING, value)) {
    char bad[64];
    scripted_ = true;
    if (!answers_.Read(value, bad, sizeof bad)) {
      why.Add(ANSWERS_SETTING).Add(": cannot read ").AddJsonAnsi(bad);
      why.Add(": give yes, no, cancel, ok or none for each box, separated by commas");
      Copy(why.Chars(), refusal_, sizeof refusal_);
      return;
    }
  }
  if (ReadSetting(TRANSCRIPT_SETTING, value) && value[0] != '\0') {
    Copy(value, transcript_path_, sizeof transcript_path_);
    if (const unsigned long error = transcript_.Open(value)) {
      why.Add(TRANSCRIPT_SETTING).Add(": cannot open ").AddJsonAnsi(value).Add(": ");
      AddSystemMessage(why, error);
      Copy(why.Chars(), refusal_, sizeof refusal_);
    }
  }
}

uint16_t WindowsHost::InitTask() {
  if (refusal_[0] == '\0') return INSTANCE;
  Complain(refusal_);
  return 0;
}

uint32_t WindowsHost::GetVersion() { return SixteenBitVersion(::GetVersion()); }

uint16_t WindowsHost::HandleOf(void* window) {
  if (!window) return 0;
  for (unsigned i = 0; i < windows_known_; ++i) {
    if (windows_[i] == window) return static_cast<uint16_t>(i + 1);
  }
  if (windows_known_ == WINDOWS_KNOWN) return 0;  // the box then has no owner
  windows_[windows_known_++] = window;
  return static_cast<uint16_t>(windows_known_);
}

void* WindowsHost::WindowOf(uint16_t handle) const {
  return handle >= 1 && handle <= windows_known_ ? windows_[handle - 1] : nullptr;
}

// A scripted box is shown nowhere, and has no owner, as on Linux.
uint16_t WindowsHost::GetFocus() { return scripted_ ? 0 : HandleOf(DesktopFocus()); }

void WindowsHost::EndIfNotRecorded(unsigned long error) {
  if (error == 0) return;
  static LineText why;
  why.Clear();
  why.Add(TRANSCRIPT_SETTING).Add(": cannot write ").AddJsonAnsi(transcript_path_).Add(": ");
  AddSystemMessage(why, error);
  Complain(why.Chars());
  Exit(REFUSED_EXIT_CODE);
}

int16_t WindowsHost::MessageBox(uint16_t owner, const char* text, const char* caption,
                                uint16_t style) {
  int16_t result;
  if (scripted_) {
    result = answers_.Next(style);
    if (result == BOX_SCRIPT_WRONG) {
      static LineText why;
      why.Clear();
      why.Add(ANSWERS_SETTING).Add(": answer ").AddNumber(answers_.Taken()).Add(", \"");
      why.Add(answers_.WordTaken()).Add("\", is no button of the box ").AddJsonAnsi(text);
      Complain(why.Chars());
      Exit(REFUSED_EXIT_CODE);
    }
  } else {
    // The styles as the program gives them: Win32 kept 16-bit Windows' values.
    result = static_cast<int16_t>(
        MessageBoxA(static_cast<HWND>(WindowOf(owner)), text, caption, style));
  }
  EndIfNotRecorded(transcript_.RecordBox(owner, text, caption, style, result));
  return result;
}

int16_t WindowsHost::ExitWindows(uint32_t code, uint16_t reserved) {
  const bool restarted = RestartWindows(code);
  EndIfNotRecorded(transcript_.RecordRestart(code, reserved, restarted));
  // Windows ends the task as it shuts down; until it does, the task has nothing left to do.
  if (restarted) Exit(0);
  return 0;
}

void WindowsHost::AnsiToOem(const char* ansi, char* oem) {
  if (ansi && oem) CharToOemA(ansi, oem);
}

void WindowsHost::OemToAnsi(const char* oem, char* ansi) {
  if (oem && ansi) OemToCharA(oem, ansi);
}

void WindowsHost::Exit(uint8_t code) {
  files_.AbandonAll();
  transcript_.Close();
  ExitProcess(code);
}
