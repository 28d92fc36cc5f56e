// A host that passes every request to another one, logs each file request, and fails the
// chosen occurrence of one call (fault.h). A file whose write failed is not closed in the other
// host, so that it is never put in place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "tests/fault.h"
#include "tests/forwarding_host.h"

class FaultyHost : public ForwardingHost {
 public:
  FaultyHost(Host& inner, std::optional<Fault> fault, std::FILE* log,
             std::optional<uint32_t> version);

  uint32_t GetVersion() override { return version_ ? *version_ : inner().GetVersion(); }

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

  FaultCounter counter_;
  std::FILE* log_;
  std::optional<uint32_t> version_;
  std::set<uint16_t> spoiled_;  // handles with a write failed here, which the inner host never saw
};
