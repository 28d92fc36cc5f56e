/*
 * Stands in front of another host: a file request that the counter chooses is failed here without
 * reaching the inner host, and the others are passed on. Each request first goes through Chosen,
 * which counts and logs it. Write and Close share spoiled_: a failed write marks its handle, and
 * the later close of that handle is kept from the inner host.
 */
#include "tests/faulty_host.h"

#include <string>

FaultyHost::FaultyHost(Host& inner, std::optional<Fault> fault, std::FILE* log,
                       std::optional<uint32_t> version)
    : ForwardingHost(inner), counter_(std::move(fault)), log_(log), version_(version) {}

bool FaultyHost::Chosen(const char* call, const std::string& detail) {
  const bool chosen = counter_.Chosen(call);
  // The count already includes this request, so the line "write 4 5 128", for 128 bytes to handle
  // 5, is the request that "write:4:short" would choose.
  if (log_ != nullptr) std::fprintf(log_, "%s %d %s\n", call, counter_.Count(call), detail.c_str());
  return chosen;
}

uint16_t FaultyHost::FindFirst(const char* path, uint16_t mask, FoundFile* found) {
  if (Chosen("findfirst", path)) return counter_.fault().error;
  return inner().FindFirst(path, mask, found);
}

uint16_t FaultyHost::SetAttributes(const char* path, uint16_t attributes) {
  if (Chosen("setattr", path)) return counter_.fault().error;
  return inner().SetAttributes(path, attributes);
}

uint16_t FaultyHost::OpenRead(const char* path, uint16_t* handle) {
  if (Chosen("open", path)) return counter_.fault().error;
  return inner().OpenRead(path, handle);
}

uint16_t FaultyHost::Create(const char* path, uint16_t attributes, uint16_t* handle) {
  if (Chosen("create", path)) return counter_.fault().error;
  return inner().Create(path, attributes, handle);
}

uint16_t FaultyHost::DeviceInfo(uint16_t handle, uint16_t* info) {
  if (Chosen("ioctl", std::to_string(handle))) return counter_.fault().error;
  return inner().DeviceInfo(handle, info);
}

uint16_t FaultyHost::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  if (Chosen("read", std::to_string(handle))) return counter_.fault().error;
  return inner().Read(handle, buffer, count, done);
}

uint16_t FaultyHost::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  if (Chosen("write", std::to_string(handle) + " " + std::to_string(count))) {
    const Fault& fault = counter_.fault();
    // A short write of no bytes loses nothing, so it leaves the handle unmarked; an error marks it
    // whatever the count.
    if (!fault.ShortWrite() || count > 0) spoiled_.insert(handle);
    if (!fault.ShortWrite()) return fault.error;
    *done = 0;  // the disk is full: nothing written, no error
    return 0;
  }
  return inner().Write(handle, buffer, count, done);
}

uint16_t FaultyHost::Close(uint16_t handle) {
  // A close chosen to fail leaves the inner handle open and any mark in place.
  if (Chosen("close", std::to_string(handle))) return counter_.fault().error;
  // As a host that met the failure itself: the file is let go, the file it replaces stands,
  // and the close succeeds. The inner host drops it when the task ends.
  if (spoiled_.erase(handle) > 0) return 0;
  return inner().Close(handle);
}

uint16_t FaultyHost::Delete(const char* path) {
  if (Chosen("delete", path)) return counter_.fault().error;
  return inner().Delete(path);
}

void FaultyHost::Exit(uint8_t code) {
  // Closed first, as a host may end the process in Exit. log_ is not cleared, so no logged request
  // may follow.
  if (log_ != nullptr) std::fclose(log_);
  ForwardingHost::Exit(code);
}
