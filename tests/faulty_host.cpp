#include "tests/faulty_host.h"

#include <cstdlib>
#include <string>

std::optional<Fault> ParseFault(const std::string& text) {
  size_t first = text.find(':');
  size_t second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  Fault fault{text.substr(0, first), std::atoi(text.substr(first + 1).c_str()), 0};
  std::string error = text.substr(second + 1);
  if (error != "short") fault.error = static_cast<uint16_t>(std::atoi(error.c_str()));
  if (fault.occurrence < 1 || (error != "short" && fault.error == 0)) return std::nullopt;
  return fault;
}

FaultyHost::FaultyHost(Host& inner, std::optional<Fault> fault, std::FILE* log,
                       std::optional<uint32_t> version)
    : inner_(inner), fault_(std::move(fault)), log_(log), version_(version) {}

bool FaultyHost::Chosen(const char* call, const std::string& detail) {
  int n = ++counts_[call];
  if (log_ != nullptr) std::fprintf(log_, "%s %d %s\n", call, n, detail.c_str());
  return fault_ && fault_->call == call && fault_->occurrence == n;
}

uint16_t FaultyHost::FindFirst(const char* path, uint16_t mask, FoundFile* found) {
  if (Chosen("findfirst", path)) return fault_->error;
  return inner_.FindFirst(path, mask, found);
}

uint16_t FaultyHost::SetAttributes(const char* path, uint16_t attributes) {
  if (Chosen("setattr", path)) return fault_->error;
  return inner_.SetAttributes(path, attributes);
}

uint16_t FaultyHost::OpenRead(const char* path, uint16_t* handle) {
  if (Chosen("open", path)) return fault_->error;
  return inner_.OpenRead(path, handle);
}

uint16_t FaultyHost::Create(const char* path, uint16_t attributes, uint16_t* handle) {
  if (Chosen("create", path)) return fault_->error;
  return inner_.Create(path, attributes, handle);
}

uint16_t FaultyHost::DeviceInfo(uint16_t handle, uint16_t* info) {
  if (Chosen("ioctl", std::to_string(handle))) return fault_->error;
  return inner_.DeviceInfo(handle, info);
}

uint16_t FaultyHost::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  if (Chosen("read", std::to_string(handle))) return fault_->error;
  return inner_.Read(handle, buffer, count, done);
}

uint16_t FaultyHost::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  if (Chosen("write", std::to_string(handle) + " " + std::to_string(count))) {
    if (fault_->error != 0 || count > 0) spoiled_.insert(handle);
    if (fault_->error != 0) return fault_->error;
    *done = 0;  // the disk is full: nothing written, no error
    return 0;
  }
  return inner_.Write(handle, buffer, count, done);
}

uint16_t FaultyHost::Close(uint16_t handle) {
  if (Chosen("close", std::to_string(handle))) return fault_->error;
  // As a host that met the failure itself: the file is let go, the file it replaces stands,
  // and the close succeeds. The inner host drops it when the task ends.
  if (spoiled_.erase(handle) > 0) return 0;
  return inner_.Close(handle);
}

uint16_t FaultyHost::Delete(const char* path) {
  if (Chosen("delete", path)) return fault_->error;
  return inner_.Delete(path);
}

void FaultyHost::Exit(uint8_t code) {
  if (log_ != nullptr) std::fclose(log_);
  inner_.Exit(code);
  std::abort();  // a host's exit never comes back
}
