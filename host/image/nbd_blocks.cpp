#include "host/image/nbd_blocks.h"

#include <dlfcn.h>
#include <libnbd.h>

#include <cerrno>
#include <string>

namespace {

constexpr const char* LIBRARY = "libnbd.so.0";

// The few calls of libnbd the disk needs, looked up once.
struct Library {
  decltype(&nbd_create) create = nullptr;
  decltype(&nbd_close) close = nullptr;
  decltype(&nbd_get_error) error = nullptr;
  decltype(&nbd_get_errno) error_number = nullptr;
  decltype(&nbd_connect_uri) connect_uri = nullptr;
  decltype(&nbd_connect_socket) connect_socket = nullptr;
  decltype(&nbd_get_size) size = nullptr;
  decltype(&nbd_is_read_only) read_only = nullptr;
  decltype(&nbd_can_fua) can_fua = nullptr;
  decltype(&nbd_pread) pread = nullptr;
  decltype(&nbd_pwrite) pwrite = nullptr;
  decltype(&nbd_flush) flush = nullptr;
  decltype(&nbd_aio_pread) start_read = nullptr;
  decltype(&nbd_aio_pwrite) start_write = nullptr;
  decltype(&nbd_aio_command_completed) completed = nullptr;
  decltype(&nbd_poll) poll = nullptr;
  decltype(&nbd_shutdown) shutdown = nullptr;
  bool loaded = false;
};

template <typename Entry>
bool Bind(void* handle, const char* name, Entry* entry) {
  *entry = reinterpret_cast<Entry>(dlsym(handle, name));
  return *entry != nullptr;
}

Library Load() {
  Library l;
  void* h = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return l;
  l.loaded = Bind(h, "nbd_create", &l.create) && Bind(h, "nbd_close", &l.close) &&
             Bind(h, "nbd_get_error", &l.error) && Bind(h, "nbd_get_errno", &l.error_number) &&
             Bind(h, "nbd_connect_uri", &l.connect_uri) &&
             Bind(h, "nbd_connect_socket", &l.connect_socket) &&
             Bind(h, "nbd_get_size", &l.size) && Bind(h, "nbd_is_read_only", &l.read_only) &&
             Bind(h, "nbd_can_fua", &l.can_fua) &&
             Bind(h, "nbd_pread", &l.pread) && Bind(h, "nbd_pwrite", &l.pwrite) &&
             Bind(h, "nbd_flush", &l.flush) && Bind(h, "nbd_shutdown", &l.shutdown) &&
             Bind(h, "nbd_aio_pread", &l.start_read) && Bind(h, "nbd_aio_pwrite", &l.start_write) &&
             Bind(h, "nbd_aio_command_completed", &l.completed) && Bind(h, "nbd_poll", &l.poll);
  return l;
}

const Library& Nbd() {
  static const Library library = Load();
  return library;
}

std::string LastError() {
  const char* text = Nbd().error();
  return text ? text : "unknown error";
}

int LastErrno() {
  const int error = Nbd().error_number();
  return error != 0 ? error : EIO;
}

// A handle for a disk not yet reached, or nothing and why in *refusal.
nbd_handle* NewHandle(std::string* refusal) {
  if (!Nbd().loaded) {
    *refusal = std::string("needs ") + LIBRARY + ", which cannot be loaded: install libnbd0";
    return nullptr;
  }
  nbd_handle* handle = Nbd().create();
  if (handle == nullptr) *refusal = LastError();
  return handle;
}

}  // namespace

std::jthread LoadNbdAhead() {
  return std::jthread([] { Nbd(); });
}

bool IsNbdUri(const std::string& setting) {
  for (const char* scheme : {"nbd://", "nbds://", "nbd+unix://", "nbds+unix://"}) {
    if (setting.starts_with(scheme)) return true;
  }
  return false;
}

NbdBlocks::~NbdBlocks() {
  Nbd().shutdown(handle_, 0);
  Nbd().close(handle_);
  daemon_.reset();  // the server lets the file go once the client has gone
}

std::unique_ptr<NbdBlocks> NbdBlocks::Connected(nbd_handle* handle, int result,
                                                std::string* refusal, bool writable) {
  std::unique_ptr<NbdBlocks> disk(new NbdBlocks(handle));
  if (result < 0) {
    *refusal = LastError();
    return nullptr;
  }
  const int64_t bytes = Nbd().size(handle);
  if (bytes < 0) {
    *refusal = LastError();
    return nullptr;
  }
  if (writable && Nbd().read_only(handle) == 1) {
    *refusal = "is served read-only";
    return nullptr;
  }
  disk->sectors_ = static_cast<uint64_t>(bytes) / BLOCK_SECTOR;
  disk->writes_through_ = Nbd().can_fua(handle) == 1;
  return disk;
}

std::unique_ptr<NbdBlocks> NbdBlocks::ConnectUri(const std::string& uri, std::string* refusal,
                                                 bool writable) {
  nbd_handle* handle = NewHandle(refusal);
  if (handle == nullptr) return nullptr;
  return Connected(handle, Nbd().connect_uri(handle, uri.c_str()), refusal, writable);
}

std::unique_ptr<NbdBlocks> NbdBlocks::Serve(std::unique_ptr<StorageDaemon> daemon,
                                            std::string* refusal, bool writable) {
  nbd_handle* handle = NewHandle(refusal);
  if (handle == nullptr) return nullptr;
  const int connected = daemon->Serve(refusal, writable);
  if (connected < 0) {
    Nbd().close(handle);
    return nullptr;
  }
  // libnbd owns the socket from here on, and closes it with the handle.
  const int result = Nbd().connect_socket(handle, connected);
  std::unique_ptr<NbdBlocks> disk = Connected(handle, result, refusal, writable);
  if (!disk) {
    *refusal = "cannot be served: " + *refusal;
    return nullptr;
  }
  disk->daemon_ = std::move(daemon);
  return disk;
}

int NbdBlocks::Read(uint64_t sector, uint32_t count, void* bytes) {
  if (!Within(sector, count)) return EINVAL;
  const int result = Nbd().pread(handle_, bytes, size_t{count} * BLOCK_SECTOR,
                                 sector * BLOCK_SECTOR, 0);
  return result < 0 ? LastErrno() : 0;
}

int NbdBlocks::Write(uint64_t sector, uint32_t count, const void* bytes) {
  if (!Within(sector, count)) return EINVAL;
  const int result = Nbd().pwrite(handle_, bytes, size_t{count} * BLOCK_SECTOR,
                                  sector * BLOCK_SECTOR, 0);
  return result < 0 ? LastErrno() : 0;
}

int NbdBlocks::Flush() { return Nbd().flush(handle_, 0) < 0 ? LastErrno() : 0; }

int64_t NbdBlocks::StartRead(uint64_t sector, uint32_t count, void* bytes) {
  if (!Within(sector, count)) return -EINVAL;
  const int64_t cookie = Nbd().start_read(handle_, bytes, size_t{count} * BLOCK_SECTOR,
                                          sector * BLOCK_SECTOR, NBD_NULL_COMPLETION, 0);
  return cookie < 0 ? -LastErrno() : cookie;
}

int64_t NbdBlocks::StartWrite(uint64_t sector, uint32_t count, const void* bytes, bool through) {
  if (!Within(sector, count)) return -EINVAL;
  const int64_t cookie =
      Nbd().start_write(handle_, bytes, size_t{count} * BLOCK_SECTOR, sector * BLOCK_SECTOR,
                        NBD_NULL_COMPLETION, through ? LIBNBD_CMD_FLAG_FUA : 0);
  return cookie < 0 ? -LastErrno() : cookie;
}

int NbdBlocks::Wait(int64_t ticket) {
  for (;;) {
    const int done = Nbd().completed(handle_, static_cast<uint64_t>(ticket));
    if (done == 1) return 0;
    if (done < 0) return LastErrno();
    if (Nbd().poll(handle_, -1) < 0) return LastErrno();
  }
}
