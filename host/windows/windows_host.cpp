/*
 * Carries a 16-bit program's task, box, restart and exit calls out on Win32. The constructor reads
 * both settings and stores a refusal, which InitTask later shows, returning 0 in place of the
 * instance handle. Boxes, restarts and notices go through the transcript, and a record that cannot
 * be written ends the task. Exit is the common way out: it explains a matching file failure,
 * abandons open files, closes the transcript and ends the process.
 */
#include "host/windows/windows_host.h"

#include "host/windows/system.h"

#include "host/notice_texts.h"
#include "host/windows/complaint.h"
#include "host/windows/restart.h"
#include "host/windows/version_view.h"
#include "services/io_errors.h"
#include "switch/texts.h"

namespace {

constexpr uint16_t INSTANCE = 1;  // the one task's instance handle

enum class Setting { UNSET, READ, TOO_LONG };

// A variable's value, a value of blanks alone made empty.
Setting ReadSetting(const char* name, char* value) {
  constexpr unsigned SETTING_SIZE = WindowsHost::SETTING_SIZE;
  // An empty variable and an unset one both give length 0, so the last error tells them apart;
  // clearing it first keeps an older error from being taken for this call's.
  SetLastError(NO_ERROR);
  const DWORD length = GetEnvironmentVariableA(name, value, SETTING_SIZE);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return Setting::UNSET;
  // When the buffer is too small, the call returns the size needed, zero included: 32,767
  // characters return 32767 and fit, one more returns 32769.
  if (length >= SETTING_SIZE) return Setting::TOO_LONG;
  bool blank = true;
  for (const char* at = value; *at; ++at) {
    if (*at != ' ' && *at != '\t' && *at != '\r' && *at != '\n') blank = false;
  }
  if (blank) value[0] = '\0';
  return Setting::READ;
}

// The Win32 error's own text, its line end and closing full stop left out.
void AddSystemMessage(LineText& line, unsigned long error) {
  char message[256] = {};
  // No arguments are passed, so inserts such as %1 must stay as text. A message that is missing or
  // exceeds 256 bytes falls back to the bare number.
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                     0, message, sizeof message, nullptr) == 0) {
    line.Add("error ").AddNumber(static_cast<long>(error));
    return;
  }
  int end = lstrlenA(message);
  while (end > 0 && (message[end - 1] == '\r' || message[end - 1] == '\n' ||
                     message[end - 1] == ' ' || message[end - 1] == '.')) {
    --end;
  }
  message[end] = '\0';
  line.Add(message);
}

}  // namespace

// False covers both unset and too long; callers tell them apart by whether refusal_ has text.
bool WindowsHost::ReadOrRefuse(const char* name, char* value) {
  const Setting setting = ReadSetting(name, value);
  if (setting == Setting::TOO_LONG) {
    refusal_.Clear();
    refusal_.Add(name).Add(": longer than the ").AddNumber(SETTING_SIZE - 1);
    refusal_.Add(" characters a variable holds: give a shorter value");
    return false;
  }
  return setting == Setting::READ;
}

WindowsHost::WindowsHost() {
  static char answers[WindowsHost::SETTING_SIZE];
  refusal_.Clear();
  if (ReadOrRefuse(ANSWERS_SETTING, answers)) {
    char bad[64];
    // Set even for a blank value, so a variable that merely exists keeps real boxes from showing.
    scripted_ = true;
    if (!answers_.Read(answers, bad, sizeof bad)) {
      refusal_.Add(ANSWERS_SETTING).Add(": cannot read ").AddJsonAnsi(bad);
      refusal_.Add(": give yes, no, cancel, ok or none for each box, separated by commas");
      return;
    }
  }
  // A too long answers value also arrives here; the first refusal stands and no transcript is
  // opened.
  if (refusal_.Length() != 0) return;
  if (ReadOrRefuse(TRANSCRIPT_SETTING, transcript_path_) && transcript_path_[0] != '\0') {
    if (const unsigned long error = transcript_.Open(transcript_path_)) {
      refusal_.Add(TRANSCRIPT_SETTING).Add(": cannot open ").AddJsonAnsi(transcript_path_);
      refusal_.Add(": ");
      AddSystemMessage(refusal_, error);
    }
  }
}

uint16_t WindowsHost::InitTask() {
  if (refusal_.Length() == 0) return INSTANCE;
  Complain(refusal_.Chars());
  return 0;
}

// The :: reaches the Win32 call; without it the method would call itself. Windows 10's low word
// 0x000A becomes 0x0A03, which is 3.10.
uint32_t WindowsHost::GetVersion() { return SixteenBitVersion(::GetVersion()); }

// A handle is the window's index plus one, so the third window met is 3 each time it returns.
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

// The focus of the program's own thread, as a 16-bit program has it in its own input queue:
// never a window of another program, which the box would disable while it waits. A scripted
// box is shown nowhere, and has no owner, as on Linux.
uint16_t WindowsHost::GetFocus() { return scripted_ ? 0 : HandleOf(::GetFocus()); }

void WindowsHost::Notice(const LineText& line) {
  TellOnStandardError(line.Chars());
  EndIfNotRecorded(transcript_.RecordNotice(line.Chars()));
}

// Exit may come back here through TellFailure and Notice; exiting_ stops that round after one
// pass.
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
  if (text && lstrcmpA(text, InvalidFormat) == 0) {
    if (const char* path = files_.OpenWithLineFeedsOnly()) {
      static LineText why;
      why.Clear();
      why.Add(path).Add(LF_LINE_ENDS).Add(" to CR LF line ends").Add(RUN_AGAIN);
      Notice(why);
    }
  }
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
  // Recorded after the answer, since the result is part of the record; owner is the small handle,
  // not the HWND.
  EndIfNotRecorded(transcript_.RecordBox(owner, text, caption, style, result));
  return result;
}

int16_t WindowsHost::ExitWindows(uint32_t code, uint16_t reserved) {
  const unsigned long refused = RestartWindows(code);
  if (refused) {
    static LineText why;
    why.Clear();
    why.Add(NO_RESTART).Add("Windows refused it: ");
    AddSystemMessage(why, refused);
    Notice(why);
  }
  const bool restarted = refused == 0;
  // Must precede Exit, which closes the transcript.
  EndIfNotRecorded(transcript_.RecordRestart(code, reserved, restarted));
  // Windows ends the task as it shuts down; until it does, the task has nothing left to do.
  if (restarted) Exit(0);
  return 0;
}

void WindowsHost::AnsiToOem(const char* ansi, char* oem) {
  // AssignText passes one buffer as both source and destination, which CharToOemA allows.
  if (ansi && oem) CharToOemA(ansi, oem);
}

void WindowsHost::OemToAnsi(const char* oem, char* ansi) {
  if (oem && ansi) OemToCharA(oem, ansi);
}

void WindowsHost::TellFailure(uint8_t code) {
  const FileServices::Failure& failure = files_.LastFailure();
  if (code == 0 || !failure.step) return;
  const bool short_write = failure.dos == 0 && code == DiskWriteError;
  // An exit code keeps only the low 8 bits, so those are compared: DOS error 5 explains exit code
  // 5, but not 3. A short write has no DOS error and is matched by code 101 instead.
  if (!short_write && (failure.dos & 0xFF) != code) return;
  static LineText why;
  why.Clear();
  why.Add(failure.step).Add(" ").Add(failure.path).Add(": ");
  if (failure.why) {
    why.Add(failure.why);
  } else {
    AddSystemMessage(why, failure.error);
  }
  if (short_write) {
    why.Add(SHORT_WRITE_WHY);
  } else {
    why.Add(DOS_ERROR_WHY).AddNumber(failure.dos).Add(")");
  }
  if (failure.kept[0]) {
    why.Add("; the old file is deleted, and its new contents are in ").Add(failure.kept);
    why.Add(": rename that to ").Add(failure.kept_for).Add(" and run attrib +r +h +s on it");
  }
  Notice(why);
}

void WindowsHost::Exit(uint8_t code) {
  if (!exiting_) {
    exiting_ = true;  // a notice that cannot be recorded ends the task here again
    // Runs before the transcript closes, because its notice is recorded there.
    TellFailure(code);
  }
  files_.AbandonAll();
  transcript_.Close();
  ExitProcess(code);
}
