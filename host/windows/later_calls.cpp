#include "host/windows/later_calls.h"

#include "host/windows/system.h"

namespace {

#ifdef TOLVERIN_AS_WINDOWS_95
// The test build that plays Windows 95 under a Wine that has these calls in every version.
constexpr const char* MISSING_ON_95[] = {"MoveFileExA", "GetGUIThreadInfo"};

bool MissingHere(const char* name) {
  for (const char* missing : MISSING_ON_95) {
    if (lstrcmpA(missing, name) == 0) return true;
  }
  return false;
}
#else
bool MissingHere(const char*) { return false; }
#endif

}  // namespace

void* LaterCall(const char* module, const char* name) {
  if (MissingHere(name)) return nullptr;
  HMODULE loaded = GetModuleHandleA(module);
  return loaded ? reinterpret_cast<void*>(GetProcAddress(loaded, name)) : nullptr;
}
