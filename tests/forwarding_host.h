// A host that passes every request on to another one: the base of the test hosts that change
// a few requests and leave the rest to a real host or an in-memory one.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "host/host.h"

// Hands each call to the same-named call of the wrapped host, arguments and result unchanged. A
// derived class overrides just the calls it wants to alter and reaches the wrapped host through
// inner(), for the part of a request it still wants carried out.
class ForwardingHost : public Host {
 public:
  // The wrapped host is held by reference, not owned, so it must outlive this object. Being
  // explicit, the constructor does not let a plain Host turn into a wrapper by implicit
  // conversion.
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  uint16_t InitTask() override { return inner_.InitTask(); }
  void WaitEvent(uint16_t task) override { inner_.WaitEvent(task); }
  uint32_t GetVersion() override { return inner_.GetVersion(); }
  uint16_t InitApp(uint16_t instance) override { return inner_.InitApp(instance); }
  uint16_t GetFocus() override { return inner_.GetFocus(); }
  int16_t MessageBox(uint16_t owner, const char* text, const char* caption,
                     uint16_t style) override {
    return inner_.MessageBox(owner, text, caption, style);
  }
  int16_t ExitWindows(uint32_t code, uint16_t reserved) override {
    return inner_.ExitWindows(code, reserved);
  }
  void AnsiToOem(const char* ansi, char* oem) override { inner_.AnsiToOem(ansi, oem); }
  void OemToAnsi(const char* oem, char* ansi) override { inner_.OemToAnsi(oem, ansi); }
  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override {
    return inner_.FindFirst(path, mask, found);
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) override {
    return inner_.OpenRead(path, handle);
  }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override {
    return inner_.Create(path, attributes, handle);
  }
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override {
    return inner_.DeviceInfo(handle, info);
  }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    return inner_.Read(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    return inner_.Write(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle) override { return inner_.Close(handle); }
  uint16_t Delete(const char* path) override { return inner_.Delete(path); }
  // The inner Exit may leave by an exception, as a host that throws HostExit does, and that passes
  // straight through. The abort is reached only if the call returns, because returning from a
  // [[noreturn]] function is undefined behaviour.
  [[noreturn]] void Exit(uint8_t code) override {
    inner_.Exit(code);
    std::abort();  // a host's exit never comes back
  }

 protected:
  Host& inner() { return inner_; }

 private:
  Host& inner_;
};
