// The qemu-storage-daemon a task starts for an image file in a format of QEMU's own (qcow2, VDI,
// VMDK, VHDX, dynamic VHD): it opens the file the task has open, read-only, as the single file
// node of its format with no backing file; says what that node refers to beyond the file; and
// only then, asked, makes the node writable and serves it over NBD on a socket that only this
// process reaches. Its commands go over a socket pair, never a name in the file system.
#pragma once
#include <sys/types.h>

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

// How long a server, the daemon or an NBD server, may take to start and answer: the daemon
// reads a header or two, and an NBD handshake is a few round trips, far less than this.
constexpr int SERVER_TIME_LIMIT_S = 10;

class StorageDaemon {
 public:
  // Started on the open image of the format QEMU names qemu_format; the daemon starts while the
  // caller goes on. Nothing, and why in *why (a phrase that follows the image's kind, "a qcow2
  // image that ..."), when it cannot be started.
  static std::unique_ptr<StorageDaemon> Start(int image_fd, const std::string& qemu_format,
                                              std::string* why);
  // Asks the daemon to end, and waits until it has let the file go; after a stop signal it is
  // given only a moment, then killed.
  ~StorageDaemon();

  // Empty once QEMU has opened the image and found that it refers to nothing beyond its file;
  // else what it refers to, or why QEMU could not open it, a phrase as Start's.
  std::string References();

  // The node made writable and served: a socket connected to its NBD export, the caller's to
  // close; or -1, and why in *why, a phrase as Start's. Not writable: served as it was opened,
  // read-only.
  int Serve(std::string* why, bool writable = true);

  // Once it has ended, how ("it was killed by signal 9 (Killed)"); empty while it runs.
  std::string HowItEnded();

 private:
  StorageDaemon() = default;
  bool Reply(nlohmann::json* reply, std::string* why);
  std::string Failed(const std::string& doing);

  std::string format_;
  pid_t pid_ = -1;
  int monitor_ = -1;     // the daemon's QMP monitor
  int nbd_ = -1;         // connected to its NBD server, which accepts it once running
  int said_ = -1;        // a memory file that holds what it wrote on standard error
  std::string pending_;  // bytes read from the monitor past the last reply
};
