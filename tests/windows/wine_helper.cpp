// wine_helper.exe: what the Wine tests run beside tolverin.exe, as another program would.
//   hold PATH share|share-delete PROGRAM...  holds PATH open for reading (letting others read
//       and write it, and delete it too with share-delete) while PROGRAM runs
//   front PROGRAM...  puts a window of its own in front with the focus (waiting up to 10 s for
//       it to be the foreground window) while PROGRAM runs, then prints "enabled", or
//       "disabled" when the window was disabled at any moment
// Either exits with PROGRAM's exit code. Copied in as C:\windows\system32\wineboot.exe, which
// Wine's ExitWindowsEx starts, it appends its command line and whether its token (its parent's,
// duplicated) holds the shutdown privilege enabled to the file WINE_HELPER_RECORD names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string CommandLineOf(int argc, char** argv, int from) {
  std::string line;
  for (int i = from; i < argc; ++i) line += std::string(i > from ? " \"" : "\"") + argv[i] + "\"";
  return line;
}

bool Start(const std::string& command, PROCESS_INFORMATION* process) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string line = command;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     process)) {
    return true;
  }
  std::fprintf(stderr, "wine_helper: cannot start %s: error %lu\n", command.c_str(),
               GetLastError());
  return false;
}

DWORD ExitCodeOf(const PROCESS_INFORMATION& process) {
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

int Hold(const char* path, bool share_delete, const std::string& command) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (share_delete ? FILE_SHARE_DELETE : 0);
  HANDLE held = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "wine_helper: cannot open %s: error %lu\n", path, GetLastError());
    return 254;
  }
  PROCESS_INFORMATION process;
  if (!Start(command, &process)) return 254;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(held);
  return static_cast<int>(ExitCodeOf(process));
}

int Front(const std::string& command) {
  HWND window = CreateWindowExA(0, "STATIC", "wine_helper in front", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 254;
  SetForegroundWindow(window);
  SetFocus(window);
  // Under X the window is in front once the display gives it the focus: waited for, a while.
  for (int i = 0; i < 500 && GetForegroundWindow() != window; ++i) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
  SetFocus(window);
  PROCESS_INFORMATION process;
  if (!Start(command, &process)) return 254;
  bool disabled = false;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (!IsWindowEnabled(window)) disabled = true;
    if (woke == WAIT_OBJECT_0) break;
  }
  std::printf("%s\n", disabled ? "disabled" : "enabled");
  std::fflush(stdout);
  return static_cast<int>(ExitCodeOf(process));
}

const char* ShutdownPrivilege() {
  HANDLE token;
  LUID shutdown;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "unknown";
  if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdown)) return "unknown";
  char buffer[4096];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) return "unknown";
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer);
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& held = privileges->Privileges[i];
    if (held.Luid.LowPart == shutdown.LowPart && held.Luid.HighPart == shutdown.HighPart) {
      return held.Attributes & SE_PRIVILEGE_ENABLED ? "enabled" : "disabled";
    }
  }
  return "absent";
}

int RecordWineboot() {
  const char* record = std::getenv("WINE_HELPER_RECORD");
  if (!record) return 0;
  if (FILE* file = std::fopen(record, "ab")) {
    std::fprintf(file, "%s\nshutdown privilege %s\n", GetCommandLineA(), ShutdownPrivilege());
    std::fclose(file);
  }
  return 0;
}

bool RunsAsWineboot() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  const char* name = std::strrchr(path, '\\');
  return lstrcmpiA(name ? name + 1 : path, "wineboot.exe") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (RunsAsWineboot()) return RecordWineboot();
  if (argc >= 5 && std::strcmp(argv[1], "hold") == 0) {
    return Hold(argv[2], std::strcmp(argv[3], "share-delete") == 0, CommandLineOf(argc, argv, 4));
  }
  if (argc >= 3 && std::strcmp(argv[1], "front") == 0) return Front(CommandLineOf(argc, argv, 2));
  std::fprintf(stderr, "usage: wine_helper hold PATH share|share-delete PROGRAM... | front PROGRAM...\n");
  return 254;
}
