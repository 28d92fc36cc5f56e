// A host that keeps drive C: in memory, records every file request and fails a chosen one.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/fault.h"

struct Request {
  std::string call;  // "open", "create", "read", "write", "close", "delete", ...
  uint16_t handle;
  uint16_t count;    // bytes asked for, for read and write
  std::string path;

  bool operator==(const Request&) const = default;
};

struct Box {
  std::string text;
  bool has_caption;
  uint16_t style;
};

// What Exit throws, so that a test sees the stop and its code.
struct HostExit {
  uint8_t code;
};

class RecordingHost : public Host {
 public:
  std::map<std::string, std::string> files;  // drive C: by path, e.g. "c:\\msdos.sys"
  std::map<std::string, uint16_t> attributes;
  std::vector<Request> requests;
  std::vector<Box> boxes;
  std::vector<uint32_t> restarts;  // the code of each restart request; every one is refused
  uint32_t version = 0x5F03;
  int16_t answer = 7;  // every question is answered No

  // Fails the occurrence-th request (from 1) of a call with error; short_write writes nothing.
  void FailAt(const std::string& call, int occurrence, uint16_t error, bool short_write = false);
  void FailAt(const Fault& fault) { faults_.Choose(fault); }
  // The requests of one call, in order.
  std::vector<Request> Calls(const std::string& call) const;

  uint16_t InitTask() override { return 1; }
  void WaitEvent(uint16_t) override {}
  uint32_t GetVersion() override { return version; }
  uint16_t InitApp(uint16_t) override { return 1; }
  uint16_t GetFocus() override { return 0; }
  int16_t MessageBox(uint16_t owner, const char* text, const char* caption,
                     uint16_t style) override;
  int16_t ExitWindows(uint32_t code, uint16_t) override {
    restarts.push_back(code);
    return 0;
  }
  void AnsiToOem(const char* ansi, char* oem) override;
  void OemToAnsi(const char* oem, char* ansi) override;
  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override;
  uint16_t SetAttributes(const char* path, uint16_t attributes) override;
  uint16_t OpenRead(const char* path, uint16_t* handle) override;
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override;
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override;
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override;
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override;
  uint16_t Close(uint16_t handle) override;
  uint16_t Delete(const char* path) override;
  [[noreturn]] void Exit(uint8_t code) override { throw HostExit{code}; }

 private:
  struct Open {
    std::string path;
    size_t position;
    bool writing;
  };
  // Records a request; true when it is the one chosen to fail.
  bool Record(const std::string& call, uint16_t handle, uint16_t count, const std::string& path);

  std::map<uint16_t, Open> open_;
  FaultCounter faults_;
};
