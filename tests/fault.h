// One failed host request, as the test hosts inject it: the chosen occurrence of one call fails
// with a DOS error number, or, for a write, writes nothing and reports no error (a full disk).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct Fault {
  std::string call;  // findfirst, setattr, open, create, ioctl, read, write, close, delete
  int occurrence;    // from 1
  uint16_t error;    // 0 for a short write

  bool ShortWrite() const { return error == 0; }
};

// "call:occurrence:error", error a number or "short"; nullopt when unreadable.
std::optional<Fault> ParseFault(const std::string& text);

// Counts each host request by its call and tells which one the fault chooses.
class FaultCounter {
 public:
  explicit FaultCounter(std::optional<Fault> fault = std::nullopt) : fault_(std::move(fault)) {}

  // Chooses the fault from now on; the counts go on from the requests already made.
  void Choose(const Fault& fault) { fault_ = fault; }
  // Counts a request of the call; true when it is the one chosen to fail.
  bool Chosen(const std::string& call) {
    const int n = ++counts_[call];
    return fault_ && fault_->call == call && fault_->occurrence == n;
  }
  int Count(const std::string& call) const {
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
  }
  const Fault& fault() const { return *fault_; }

 private:
  std::optional<Fault> fault_;
  std::map<std::string, int> counts_;
};
