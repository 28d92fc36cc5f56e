// A disk reached through NBD with libnbd: an nbd:// URI served from elsewhere, or an image
// file in a format of its own (qcow2, VDI, VMDK, VHDX, dynamic VHD) that a qemu-storage-daemon
// started for the task serves (host/image/storage_daemon.h). libnbd is loaded only when a disk
// is reached this way, so other runs bind nothing more at start.
#pragma once
#include <memory>
#include <string>
#include <thread>

#include "host/image/gathered_blocks.h"
#include "host/image/storage_daemon.h"

class NbdBlocks : public QueuedDisk {
 public:
  ~NbdBlocks() override;

  // The disk, or nothing and why in *refusal. Not writable: an export served read-only is
  // taken too, and the daemon serves the image read-only.
  static std::unique_ptr<NbdBlocks> ConnectUri(const std::string& uri, std::string* refusal,
                                               bool writable = true);
  // The image the daemon has opened and checked, served by it; the disk ends the daemon.
  static std::unique_ptr<NbdBlocks> Serve(std::unique_ptr<StorageDaemon> daemon,
                                          std::string* refusal, bool writable = true);

  int Read(uint64_t sector, uint32_t count, void* bytes) override;
  int Write(uint64_t sector, uint32_t count, const void* bytes) override;
  int Flush() override;
  int64_t StartRead(uint64_t sector, uint32_t count, void* bytes) override;
  int64_t StartWrite(uint64_t sector, uint32_t count, const void* bytes, bool through) override;
  bool WritesThrough() const override { return writes_through_; }
  int Wait(int64_t ticket) override;

 private:
  explicit NbdBlocks(struct nbd_handle* handle) : handle_(handle) {}
  static std::unique_ptr<NbdBlocks> Connected(struct nbd_handle* handle, int result,
                                              std::string* refusal, bool writable);

  struct nbd_handle* handle_;  // never null: ConnectUri and Serve build a disk only on one
  std::unique_ptr<StorageDaemon> daemon_;  // the server, when the task started it
  bool writes_through_ = false;            // the server takes FUA: a write answered is on disk
};

// Loads libnbd on a thread of its own while the caller does something else first; a disk
// reached meanwhile waits for it, and the thread is joined when the value returned goes.
std::jthread LoadNbdAhead();

// Whether the setting names an NBD export rather than a file.
bool IsNbdUri(const std::string& setting);
