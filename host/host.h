// The one interface through which the program reaches its platform: the calls of 16-bit Windows
// (KERNEL, USER, KEYBOARD) and the DOS file services of interrupt 21h. The program calls the free
// functions of win16.h and dos.h; they forward to the host installed with UseHost.
#pragma once
#include <cstdint>

// What DOS find first fills in; the program never reads it.
struct FoundFile {
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
};

class Host {
 public:
  virtual ~Host() = default;

  // KERNEL
  virtual uint16_t InitTask() = 0;  // the instance handle; 0 when the task cannot start
  virtual void WaitEvent(uint16_t task) = 0;
  virtual uint32_t GetVersion() = 0;

  // USER
  virtual uint16_t InitApp(uint16_t instance) = 0;  // 0 when the task cannot start
  virtual uint16_t GetFocus() = 0;
  // caption is null for a box with the host's default title
  virtual int16_t MessageBox(uint16_t owner, const char* text, const char* caption,
                             uint16_t style) = 0;
  virtual int16_t ExitWindows(uint32_t code, uint16_t reserved) = 0;  // returns only if refused

  // KEYBOARD: zero-terminated strings, converted into a destination of the same length, which
  // may be the source itself
  virtual void AnsiToOem(const char* ansi, char* oem) = 0;
  virtual void OemToAnsi(const char* oem, char* ansi) = 0;

  // DOS file services: each returns 0 or a DOS error number (dos.h)
  virtual uint16_t FindFirst(const char* path, uint16_t attribute_mask, FoundFile* found) = 0;
  virtual uint16_t SetAttributes(const char* path, uint16_t attributes) = 0;
  virtual uint16_t OpenRead(const char* path, uint16_t* handle) = 0;
  virtual uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) = 0;
  virtual uint16_t DeviceInfo(uint16_t handle, uint16_t* info) = 0;
  virtual uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) = 0;
  virtual uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) = 0;
  virtual uint16_t Close(uint16_t handle) = 0;
  virtual uint16_t Delete(const char* path) = 0;
  [[noreturn]] virtual void Exit(uint8_t code) = 0;
};

void UseHost(Host& host);
