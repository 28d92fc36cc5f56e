#include "host/windows/restart.h"

#include "host/windows/system.h"

namespace {

constexpr uint32_t REBOOT_SYSTEM = 0x43;  // 16-bit EW_REBOOTSYSTEM

using OpenProcessTokenCall = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using LookupPrivilegeValueCall = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
using AdjustTokenPrivilegesCall = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD,
                                                PTOKEN_PRIVILEGES, PDWORD);

template <typename Call>
Call Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The top bit of GetVersion is clear on NT alone.
bool IsNt() { return (GetVersion() & 0x80000000) == 0; }

// NT restarts only for a process that holds the shutdown privilege enabled. ADVAPI32 is loaded
// here, not imported: Win32s has none.
void EnableShutdownPrivilege() {
  HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
  if (!advapi) return;
  const auto open_token = Lookup<OpenProcessTokenCall>(advapi, "OpenProcessToken");
  const auto lookup = Lookup<LookupPrivilegeValueCall>(advapi, "LookupPrivilegeValueA");
  const auto adjust = Lookup<AdjustTokenPrivilegesCall>(advapi, "AdjustTokenPrivileges");
  HANDLE token = nullptr;
  // The token is opened last, once all three calls are found, so that each one opened is closed
  // below.
  if (open_token && lookup && adjust &&
      open_token(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (lookup(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
      adjust(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    // The privilege belongs to the process's token and outlives this handle.
    CloseHandle(token);
  }
  // The looked-up pointers may not be called after this.
  FreeLibrary(advapi);
}

}  // namespace

unsigned long RestartWindows(uint32_t code) {
  if (code != REBOOT_SYSTEM) return ERROR_INVALID_PARAMETER;  // the program asks for no other
  if (IsNt()) EnableShutdownPrivilege();
  // On NT the call returns once the shutdown has begun: a program that vetoes it later is not
  // heard of here, and the task ends as restarted.
  return ExitWindowsEx(EWX_REBOOT, 0) ? 0 : GetLastError();
}
