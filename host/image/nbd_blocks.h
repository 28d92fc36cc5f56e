// A disk reached through NBD with libnbd: an nbd:// URI served from elsewhere, or an image
// file in a format of its own (qcow2, VDI, VMDK, VHDX, dynamic VHD) that a qemu-nbd started for
// the task serves by socket activation: the file the task has open, its format named, never
// probed, and no backing file. libnbd is loaded only
// when a disk is reached this way, so other runs bind nothing more at start.
#pragma once
#include <memory>
#include <string>
#include <thread>

#include "host/image/gathered_blocks.h"

class NbdBlocks : public QueuedDisk {
 public:
  ~NbdBlocks() override;

  // The disk, or nothing and why in *refusal.
  static std::unique_ptr<NbdBlocks> ConnectUri(const std::string& uri, std::string* refusal);
  // image_fd: the image file, open; the server opens that same file, whatever its name is now.
  static std::unique_ptr<NbdBlocks> Serve(const std::string& qemu_format, int image_fd,
                                          std::string* refusal);

  int Read(uint64_t sector, uint32_t count, void* bytes) override;
  int Write(uint64_t sector, uint32_t count, const void* bytes) override;
  int Flush() override;
  int64_t StartRead(uint64_t sector, uint32_t count, void* bytes) override;
  int64_t StartWrite(uint64_t sector, uint32_t count, const void* bytes) override;
  int Wait(int64_t ticket) override;

 private:
  explicit NbdBlocks(struct nbd_handle* handle) : handle_(handle) {}
  static std::unique_ptr<NbdBlocks> Connected(struct nbd_handle* handle, int result,
                                              const std::string& server_said, std::string* refusal);

  struct nbd_handle* handle_;  // never null: ConnectUri and Serve build a disk only on one
};

// Loads libnbd on a thread of its own while the caller does something else first; a disk
// reached meanwhile waits for it, and the thread is joined when the value returned goes.
std::jthread LoadNbdAhead();

// Whether the setting names an NBD export rather than a file.
bool IsNbdUri(const std::string& setting);
