#include "host/windows/focus.h"

#include "host/windows/system.h"

namespace {

using GuiThreadInfoCall = BOOL(WINAPI*)(DWORD, GUITHREADINFO*);

// GetGUIThreadInfo came with Windows 98 and NT 4.0 SP3: looked up at run time, so that the
// program still starts on Windows 95.
GuiThreadInfoCall GuiThreadInfo() {
  return reinterpret_cast<GuiThreadInfoCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("USER32.DLL"), "GetGUIThreadInfo")));
}

}  // namespace

void* DesktopFocus() {
  HWND foreground = GetForegroundWindow();
  if (!foreground) return nullptr;
  const DWORD thread = GetWindowThreadProcessId(foreground, nullptr);
  const DWORD own = GetCurrentThreadId();
  if (thread == own) return GetFocus();
  if (const GuiThreadInfoCall call = GuiThreadInfo()) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return call(thread, &info) ? info.hwndFocus : nullptr;
  }
  // Windows 95: the focus of a thread whose input is joined to ours for the moment.
  if (!AttachThreadInput(own, thread, TRUE)) return nullptr;
  HWND focus = GetFocus();
  AttachThreadInput(own, thread, FALSE);
  return focus;
}
