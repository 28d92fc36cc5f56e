// A host that passes every request to another one, logs each file request, and fails the
// chosen occurrence of one call: with a DOS error number, or as a write that writes nothing. A
// file whose write failed is not closed in the other host, so that it is never put in place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "host/host.h"

struct Fault {
  std::string call;  // findfirst, setattr, open, create, ioctl, read, write, close, delete
  int occurrence;    // from 1
  uint16_t error;    // 0 for a short write
};

// "call:occurrence:error", error a number or "short"; nullopt when unreadable.
std::optional<Fault> ParseFault(const std::string& text);

class FaultyHost : public Host {
 public:
  FaultyHost(Host& inner, std::optional<Fault> fault, std::FILE* log,
             std::optional<uint32_t> version);

  uint16_t InitTask() override { return inner_.InitTask(); }
  void WaitEvent(uint16_t task) override { inner_.WaitEvent(task); }
  uint32_t GetVersion() override { return version_ ? *version_ : inner_.GetVersion(); }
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

  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override;
  uint16_t SetAttributes(const char* path, uint16_t attributes) override;
  uint16_t OpenRead(const char* path, uint16_t* handle) override;
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override;
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override;
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override;
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override;
  uint16_t Close(uint16_t handle) override;
  uint16_t Delete(const char* path) override;
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  // Logs the request; true when it is the one chosen to fail.
  bool Chosen(const char* call, const std::string& detail);

  Host& inner_;
  std::optional<Fault> fault_;
  std::FILE* log_;
  std::optional<uint32_t> version_;
  std::map<std::string, int> counts_;
  std::set<uint16_t> spoiled_;  // handles with a write failed here, which the inner host never saw
};
