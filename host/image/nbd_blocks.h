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
  // taken too, and the daemon serves the image read-only. Each may take SERVER_TIME_LIMIT_S to
  // connect and complete the handshake, and gives up at a stop signal.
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
  // Every wait on the server wakes for a stop signal too, and gives up once one has been
  // pending for STOPPED_WAIT_MS: the connection is then dropped, and every request fails with
  // EINTR. A server that goes away fails every request from then on with EIO, and one line
  // says so.
  int Wait(int64_t ticket) override;

 private:
  NbdBlocks(struct nbd_handle* handle, std::string server)
      : handle_(handle), server_(std::move(server)) {}
  // The handshake, begun as started says, carried to its end; why not in *refusal, a phrase
  // that follows the disk's name: failed and the reason, the server called who in it.
  bool Handshake(int started, const std::string& failed, const std::string& who, bool writable,
                 std::string* refusal);
  // Runs the connection until done() is 1: 0 then; FAILED when it is -1 or libnbd fails, the
  // reason libnbd's; else ETIMEDOUT, or what the wait gave up for.
  template <typename Done>
  int Run(Done done, int time_limit_ms);
  // The errno value a failure of libnbd's gives the caller: the request's own, or EIO once the
  // connection is found lost.
  int Failed();
  void Drop(int error);  // the connection closed; each request from now on fails with error

  struct nbd_handle* handle_;  // null once the connection is dropped
  std::string server_;         // how a message names the server
  std::unique_ptr<StorageDaemon> daemon_;  // the server, when the task started it
  bool writes_through_ = false;            // the server takes FUA: a write answered is on disk
  int dropped_ = 0;                        // what every request gives once handle_ is null
};

// Loads libnbd on a thread of its own while the caller does something else first; a disk
// reached meanwhile waits for it, and the thread is joined when the value returned goes.
std::jthread LoadNbdAhead();

// Whether the setting names an NBD export rather than a file.
bool IsNbdUri(const std::string& setting);
