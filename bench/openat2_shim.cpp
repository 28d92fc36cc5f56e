// Preloaded into tolverin for the instruction counts only: valgrind 3.19 (Debian 12) does not
// know openat2 and refuses it, so the drive could not be held. Here an openat2 becomes a plain
// openat with the same flags and mode, without its resolving beneath the drive: the counted run
// works on a scratch drive made for it, never on one that matters.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cstdarg>

namespace {
using Syscall = long (*)(long, ...);
Syscall next = nullptr;  // the C library's own
}  // namespace

extern "C" long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
  if (number == SYS_openat2) {
    const auto* how = reinterpret_cast<const open_how*>(a[2]);
    return openat(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]),
                  static_cast<int>(how->flags), static_cast<mode_t>(how->mode));
  }
  if (!next) next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
