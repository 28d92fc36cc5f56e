// The whole life of the program: start-up, choice of file and mode, the question, the rewrite,
// the restart request and the closing notice.
#include "host/dos.h"
#include "host/win16.h"
#include "services/host_files.h"
#include "switch/program.h"
#include "switch/rewrite.h"
#include "switch/state.h"
#include "switch/stops.h"
#include "switch/texts.h"

namespace {

constexpr uint8_t FirstWin95Minor = 95;

// Sets BootFileName, then makes sure the file exists before the mode is set.
void ChooseBootFile(const CountedString& name, const char* path, const char* missing, char mode) {
  BootFileName = name;
  FindFirst(path, ATTR_ANY);
  if (HostStatus != 0) {
    MessageBox(GetFocus(), missing, Caption, MB_OK);
    StopProgram(ExitDone);
  }
  ModeChar = mode;
}

[[noreturn]] void RunFlow() {
  uint16_t version = static_cast<uint16_t>(GetVersion());
  uint8_t major = version & 0xFF;
  uint8_t minor = version >> 8;
  // the host starts no task below Windows 3.0; should one run, it touches nothing
  if (major < LOWEST_WINDOWS_MAJOR) StopProgram(ExitDone);
  if (minor >= FirstWin95Minor)
    ChooseBootFile(MsdosSysName, MsdosSysPath, MsdosSysMissing, '0');
  else
    ChooseBootFile(MsdosW40Name, MsdosW40Path, MsdosW40Missing, '1');

  bool to_msdos = ModeChar == '0';
  Answer = MessageBox(GetFocus(), to_msdos ? MsdosQuestion : Win95Question, Caption,
                      MB_YESNOCANCEL);
  if (Answer == IDCANCEL) StopProgram(ExitDone);
  RewriteBootFile();
  if (Answer == IDYES) ExitWindows(EW_REBOOTSYSTEM, 0);
  MessageBox(GetFocus(), to_msdos ? MsdosNotice : Win95Notice, Caption, MB_OK);
  StopProgram(ExitDone);
}

}  // namespace

void ProgramEntry() {
  uint16_t instance = InitTask();
  if (instance == 0) StopProgram(ExitStartRefused);
  WaitEvent(0);
  if (InitApp(instance) == 0) StopProgram(ExitStartRefused);
  RunFlow();
}
