// What the compiler and the program expect of a C runtime, for a program linked with none: the
// executable then imports from KERNEL32 and USER32 alone. Built without builtins, so that these
// loops are not turned back into calls to themselves.
#include "host/windows/system.h"

#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  while (count--) *out++ = *in++;
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (out < in) return memcpy(to, from, count);
  while (count--) out[count] = in[count];
  return to;
}

void* memset(void* to, int byte, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  while (count--) *out++ = static_cast<unsigned char>(byte);
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count--; ++x, ++y) {
    if (*x != *y) return *x - *y;
  }
  return 0;
}

void* memchr(const void* where, int byte, size_t count) {
  const auto* at = static_cast<const unsigned char*>(where);
  for (; count--; ++at) {
    if (*at == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(at);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

[[noreturn]] void abort() { ExitProcess(3); }

void __cxa_pure_virtual() { abort(); }

// The linker's list of static constructors: a count (or -1), the entries, a terminating 0.
extern void (*__CTOR_LIST__[])();

void RunStaticConstructors() {
  size_t count = reinterpret_cast<size_t>(__CTOR_LIST__[0]);
  if (count == static_cast<size_t>(-1)) {
    for (count = 0; __CTOR_LIST__[count + 1]; ++count) {
    }
  }
  for (size_t i = count; i >= 1; --i) __CTOR_LIST__[i]();
}

}  // extern "C"

// Nothing is ever allocated; a deleting destructor still names these.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}

// The end of a task is ExitProcess, which runs no handlers: there is nothing to register.
extern "C" int atexit(void (*)()) { return 0; }

// The trailing zero bits of a 64-bit word, which the text files' line search asks for: a plain
// loop, where libgcc's would bring an instruction of later processors (tzcnt) in with it.
extern "C" int __ctzdi2(unsigned long long word) {
  int count = 0;
  while (count < 64 && !(word & 1)) {
    word >>= 1;
    ++count;
  }
  return count;
}
