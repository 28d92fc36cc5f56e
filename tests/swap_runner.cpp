// The program on the Linux host, with a name of drive C: swapped for a symbolic link just before
// a chosen file request (TOLVERIN_TEST_SWAP="N:NAME:TARGET": before the Nth request, NAME in the
// drive's directory becomes a link to TARGET; an existing NAME is moved aside to NAME.OLD). Run
// without a swap, it says on standard error how many file requests the run made.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/linux/linux_host.h"
#include "switch/program.h"
#include "tests/forwarding_host.h"

namespace {

namespace fs = std::filesystem;

struct Swap {
  int before = 0;  // the request it comes before, from 1; 0 for none
  fs::path name;
  std::string target;
};

class SwappingHost : public ForwardingHost {
 public:
  SwappingHost(Host& inner, Swap swap) : ForwardingHost(inner), swap_(std::move(swap)) {}

  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override {
    return Next(), ForwardingHost::FindFirst(path, mask, found);
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) override {
    return Next(), ForwardingHost::SetAttributes(path, attributes);
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) override {
    return Next(), ForwardingHost::OpenRead(path, handle);
  }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override {
    return Next(), ForwardingHost::Create(path, attributes, handle);
  }
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override {
    return Next(), ForwardingHost::DeviceInfo(handle, info);
  }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    return Next(), ForwardingHost::Read(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    return Next(), ForwardingHost::Write(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle) override { return Next(), ForwardingHost::Close(handle); }
  uint16_t Delete(const char* path) override { return Next(), ForwardingHost::Delete(path); }
  [[noreturn]] void Exit(uint8_t code) override {
    if (swap_.before == 0) std::fprintf(stderr, "file requests: %d\n", requests_);
    ForwardingHost::Exit(code);
  }

 private:
  void Next() {
    if (++requests_ != swap_.before) return;
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(swap_.name))) {
      fs::rename(swap_.name, swap_.name.string() + ".OLD", ignored);
    }
    fs::create_symlink(swap_.target, swap_.name, ignored);
  }

  Swap swap_;
  int requests_ = 0;
};

Swap ReadSwap(const Environment& environment) {
  Swap swap;
  const std::optional<std::string> text = environment("TOLVERIN_TEST_SWAP");
  const std::optional<std::string> drive = environment("TOLVERIN_DRIVE_C");
  if (!text || !drive) return swap;
  const size_t first = text->find(':'), second = text->find(':', first + 1);
  swap.before = std::atoi(text->substr(0, first).c_str());
  swap.name = fs::path(*drive) / text->substr(first + 1, second - first - 1);
  swap.target = text->substr(second + 1);
  return swap;
}

}  // namespace

int main() {
  const Environment environment = ProcessEnvironment();
  LinuxHost host{environment};
  SwappingHost swapping{host, ReadSwap(environment)};
  UseHost(swapping);
  ProgramEntry();
}
