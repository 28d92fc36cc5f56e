/*
 * Moves a disk's sectors over one NBD connection, through libnbd functions found at run time. A
 * factory makes a handle, starts the connection and lets Handshake carry it until the server is
 * ready. After that a request is started for a ticket, and Wait drives the socket through Run
 * until that ticket is answered. Read, Write and Flush are such a pair in one call. The requests
 * share handle_ and dropped_: once Drop has closed the handle, each new request gets the stored
 * error. Failures that libnbd explains go through Failed, which tells a refused request from a
 * lost server.
 */
#include "host/image/nbd_blocks.h"

#include <dlfcn.h>
#include <libnbd.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "host/json_text.h"
#include "host/posix/complaint.h"
#include "host/posix/stop_signals.h"

namespace {

constexpr const char* LIBRARY = "libnbd.so.0";
// Negative, so it cannot be mistaken for an errno value or for the 0 of success.
constexpr int FAILED = -1;  // Run's result for a failure libnbd gives the reason of

// The calls of libnbd the disk needs, looked up once. Every wait is the disk's own, on the
// connection's descriptor, so that a stop signal wakes it.
struct Library {
  // The types come from libnbd's header through decltype, so a call by pointer is checked like a
  // direct one, yet nothing is linked. The pointers may be called only when loaded is true;
  // NewHandle checks that, and the code that works on a handle relies on it.
  decltype(&nbd_create) create = nullptr;
  decltype(&nbd_close) close = nullptr;
  decltype(&nbd_get_error) error = nullptr;
  decltype(&nbd_get_errno) error_number = nullptr;
  decltype(&nbd_aio_connect_uri) connect_uri = nullptr;
  decltype(&nbd_aio_connect_socket) connect_socket = nullptr;
  decltype(&nbd_get_size) size = nullptr;
  decltype(&nbd_is_read_only) read_only = nullptr;
  decltype(&nbd_can_fua) can_fua = nullptr;
  decltype(&nbd_aio_pread) start_read = nullptr;
  decltype(&nbd_aio_pwrite) start_write = nullptr;
  decltype(&nbd_aio_flush) start_flush = nullptr;
  decltype(&nbd_aio_command_completed) completed = nullptr;
  decltype(&nbd_aio_get_fd) fd = nullptr;
  decltype(&nbd_aio_get_direction) direction = nullptr;
  decltype(&nbd_aio_notify_read) notify_read = nullptr;
  decltype(&nbd_aio_notify_write) notify_write = nullptr;
  decltype(&nbd_aio_is_ready) is_ready = nullptr;
  decltype(&nbd_aio_is_dead) is_dead = nullptr;
  decltype(&nbd_aio_is_closed) is_closed = nullptr;
  decltype(&nbd_aio_disconnect) disconnect = nullptr;
  bool loaded = false;
};

template <typename Entry>
bool Bind(void* handle, const char* name, Entry* entry) {
  *entry = reinterpret_cast<Entry>(dlsym(handle, name));
  return *entry != nullptr;
}

Library Load() {
  Library l;
  // RTLD_NOW makes a libnbd with unresolved symbols fail here, where the disk can still be
  // refused, and not in the middle of a request.
  void* h = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return l;
  // The chain stops at the first name not found: loaded stays false and the later pointers null,
  // so a library that lacks one call is refused as a whole.
  l.loaded = Bind(h, "nbd_create", &l.create) && Bind(h, "nbd_close", &l.close) &&
             Bind(h, "nbd_get_error", &l.error) && Bind(h, "nbd_get_errno", &l.error_number) &&
             Bind(h, "nbd_aio_connect_uri", &l.connect_uri) &&
             Bind(h, "nbd_aio_connect_socket", &l.connect_socket) &&
             Bind(h, "nbd_get_size", &l.size) && Bind(h, "nbd_is_read_only", &l.read_only) &&
             Bind(h, "nbd_can_fua", &l.can_fua) && Bind(h, "nbd_aio_pread", &l.start_read) &&
             Bind(h, "nbd_aio_pwrite", &l.start_write) &&
             Bind(h, "nbd_aio_flush", &l.start_flush) &&
             Bind(h, "nbd_aio_command_completed", &l.completed) &&
             Bind(h, "nbd_aio_get_fd", &l.fd) && Bind(h, "nbd_aio_get_direction", &l.direction) &&
             Bind(h, "nbd_aio_notify_read", &l.notify_read) &&
             Bind(h, "nbd_aio_notify_write", &l.notify_write) &&
             Bind(h, "nbd_aio_is_ready", &l.is_ready) && Bind(h, "nbd_aio_is_dead", &l.is_dead) &&
             Bind(h, "nbd_aio_is_closed", &l.is_closed) &&
             Bind(h, "nbd_aio_disconnect", &l.disconnect);
  return l;
}

const Library& Nbd() {
  // Initialised once even when threads race for it; a second caller blocks until the first has
  // finished. A failed load is kept too and not tried again, and the library is not unloaded, so
  // the pointers stay valid.
  static const Library library = Load();
  return library;
}

std::string LastError() {
  const char* text = Nbd().error();
  return text ? text : "unknown error";
}

// A 0 becomes EIO because callers pass this on as a failure: returned by Wait it would read as
// success, and negated by StartRead it would no longer be a negative error.
int LastErrno() {
  const int error = Nbd().error_number();
  return error != 0 ? error : EIO;
}

// libnbd's reason without the name of its call; it may quote the server, so ASCII alone.
std::string LibraryReason() {
  std::string text = LastError();
  // Only the first ": " ends the cut, so "nbd_x: connect: refused" becomes "connect: refused".
  // Handshake depends on this, as it tests how the remaining text begins.
  if (const size_t end = text.find(": "); text.starts_with("nbd_") && end != std::string::npos) {
    text.erase(0, end + 2);
  }
  return PrintableAscii(text);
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

// Whether the connection's socket has reached its peer: whether a wait was for the connection
// or for the server.
bool Reached(nbd_handle* handle) {
  // getpeername fails while a connect is still pending. A host that never answers thus gives "no
  // connection", and one that accepts but stays silent an unfinished handshake.
  const int fd = Nbd().fd(handle);
  sockaddr_storage peer;
  socklen_t length = sizeof peer;
  return fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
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
  // The server is told the run is over, and its close waited for, within the time limit.
  if (handle_ != nullptr && Nbd().disconnect(handle_, 0) == 0) {
    // The disconnect is only queued by the call above, and Run is what sends it. The result is not
    // needed: after a timeout, or a stop that has already dropped the handle, Drop still does the
    // right thing.
    Run([this] { return Nbd().is_closed(handle_) == 1 || Nbd().is_dead(handle_) == 1; },
        SERVER_TIME_LIMIT_S * 1000);
  }
  Drop(0);
  daemon_.reset();  // the server lets the file go once the client has gone
}

void NbdBlocks::Drop(int error) {
  if (handle_ != nullptr) Nbd().close(handle_);
  handle_ = nullptr;
  dropped_ = error;
}

template <typename Done>
int NbdBlocks::Run(Done done, int time_limit_ms) {
  using Clock = std::chrono::steady_clock;
  // Fixed once for all turns of the loop, so a server that keeps sending small pieces cannot
  // stretch the time. With a negative limit it lies in the past and goes unused, as the poll is
  // given -1.
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(time_limit_ms);
  for (;;) {
    if (handle_ == nullptr) return dropped_;
    // Asked before any polling, so a request already answered during an earlier wait returns at
    // once.
    const int state = done();
    if (state > 0) return 0;
    if (state < 0) return FAILED;
    // Direction and descriptor are asked for afresh each turn, since a notify call can change
    // both.
    const unsigned direction = Nbd().direction(handle_);
    pollfd ready{Nbd().fd(handle_), 0, 0};
    if (direction & LIBNBD_AIO_DIRECTION_READ) ready.events |= POLLIN;
    if (direction & LIBNBD_AIO_DIRECTION_WRITE) ready.events |= POLLOUT;
    // Rounded up: with 0.4 ms left the poll waits 1 ms, where rounding down would give 0 and a
    // timeout too early. Past the limit the value is raised to 0, one last look without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
    const int polled = PollUnlessStopped(&ready, 1, time_limit_ms < 0 ? -1
                                                    : static_cast<int>(std::max<int64_t>(
                                                          left.count(), 0)));
    if (polled < 0) {
      // A stop: the requests in flight are given up with the connection, so that no answer
      // can land in bytes that are no longer theirs.
      const int error = errno;
      if (error == EINTR) Drop(EINTR);
      return error;
    }
    // The connection is left open here; those who set a limit, Handshake's callers and the
    // destructor, drop it themselves.
    if (polled == 0) return ETIMEDOUT;
    const short woke = ready.revents;
    // poll reports these whether asked for or not. Handing them to libnbd lets it find the
    // socket's end; ignored, they would wake the poll again at once, turn after turn.
    const bool hung_up = (woke & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    int notified = 0;
    // One notify a turn, reading first: it may change the state libnbd is in, so a write also due
    // waits for the next turn's direction.
    if ((direction & LIBNBD_AIO_DIRECTION_READ) && ((woke & POLLIN) || hung_up)) {
      notified = Nbd().notify_read(handle_);
    } else if ((direction & LIBNBD_AIO_DIRECTION_WRITE) && ((woke & POLLOUT) || hung_up)) {
      notified = Nbd().notify_write(handle_);
    }
    if (notified < 0) return FAILED;
  }
}

int NbdBlocks::Failed() {
  if (handle_ == nullptr) return dropped_;
  // A live connection means that the server refused this one request: a write answered with ENOSPC
  // returns ENOSPC, and later requests still go out.
  if (Nbd().is_dead(handle_) != 1 && Nbd().is_closed(handle_) != 1) return LastErrno();
  // The server went away: said once, and every request from now on fails as a device's would.
  std::string how = daemon_ ? daemon_->HowItEnded() : "";
  if (how.empty()) how = LibraryReason();
  Notice("drive C: " + server_ + " went away (" + how +
         "): nothing more can be read or written there; run again" +
         (daemon_ ? "" : " once it serves"));
  // Besides closing the handle, this keeps the notice to one: the next call finds handle_ null and
  // returns above.
  Drop(EIO);
  return EIO;
}

bool NbdBlocks::Handshake(int started, const std::string& failed, const std::string& who,
                          bool writable, std::string* refusal) {
  // A start that libnbd refused skips the wait, as no connection is under way to run.
  const int result =
      started < 0 ? FAILED
                  : Run([this] {
                      if (Nbd().is_ready(handle_) == 1) return 1;
                      return Nbd().is_dead(handle_) == 1 || Nbd().is_closed(handle_) == 1 ? -1
                                                                                         : 0;
                    }, SERVER_TIME_LIMIT_S * 1000);
  if (result != 0) {
    const std::string within = " within " + std::to_string(SERVER_TIME_LIMIT_S) + " seconds";
    // A socket that did not connect has the system's reason; a setting libnbd refused, or a
    // handshake that failed, libnbd's ("handshake: server did not send expected NBD magic").
    const std::string library = LibraryReason();
    *refusal = failed;
    *refusal += result == ETIMEDOUT
                    ? (Reached(handle_) ? who + " did not complete the NBD handshake" + within
                                        : "no connection" + within)
                : result != FAILED                   ? std::string(std::strerror(result))
                : library.starts_with("connect")     ? std::string(std::strerror(LastErrno()))
                : library.starts_with("getaddrinfo") ? library.substr(library.find(": ") + 2)
                                                     : library;
    return false;
  }
  const int64_t bytes = Nbd().size(handle_);
  if (bytes < 0) {
    *refusal = "cannot be read: " + LibraryReason();
    return false;
  }
  if (writable && Nbd().read_only(handle_) == 1) {
    *refusal = "is served read-only";
    return false;
  }
  // Rounded down, so a partial sector at the end is left out: an export of ten and a half sectors
  // counts as ten.
  sectors_ = static_cast<uint64_t>(bytes) / BLOCK_SECTOR;
  writes_through_ = Nbd().can_fua(handle_) == 1;
  return true;
}

std::unique_ptr<NbdBlocks> NbdBlocks::ConnectUri(const std::string& uri, std::string* refusal,
                                                 bool writable) {
  nbd_handle* handle = NewHandle(refusal);
  if (handle == nullptr) return nullptr;
  std::unique_ptr<NbdBlocks> disk(new NbdBlocks(handle, "the NBD server of " + JsonQuoted(uri)));
  if (!disk->Handshake(Nbd().connect_uri(handle, uri.c_str()), "cannot be reached: ", "its server",
                       writable, refusal)) {
    // With the handle gone, the destructor does not try to take leave of a server that was never
    // ready, which could cost a second time limit.
    disk->Drop(0);
    return nullptr;
  }
  return disk;
}

std::unique_ptr<NbdBlocks> NbdBlocks::Serve(std::unique_ptr<StorageDaemon> daemon,
                                            std::string* refusal, bool writable) {
  // Made before the daemon is asked to serve, so a missing libnbd is refused first.
  nbd_handle* handle = NewHandle(refusal);
  if (handle == nullptr) return nullptr;
  std::unique_ptr<NbdBlocks> disk(
      new NbdBlocks(handle, "the qemu-storage-daemon that served the image"));
  const int connected = daemon->Serve(refusal, writable);
  if (connected < 0) {
    disk->Drop(0);
    return nullptr;
  }
  // libnbd owns the socket from here on, and closes it with the handle.
  if (!disk->Handshake(Nbd().connect_socket(handle, connected), "cannot be served: ",
                       "qemu-storage-daemon", writable, refusal)) {
    disk->Drop(0);
    return nullptr;
  }
  disk->daemon_ = std::move(daemon);
  return disk;
}

int NbdBlocks::Read(uint64_t sector, uint32_t count, void* bytes) {
  const int64_t ticket = StartRead(sector, count, bytes);
  return ticket < 0 ? static_cast<int>(-ticket) : Wait(ticket);
}

int NbdBlocks::Write(uint64_t sector, uint32_t count, const void* bytes) {
  // Sent without FUA: success means that the server has taken the data, which may still be in its
  // cache until a Flush succeeds.
  const int64_t ticket = StartWrite(sector, count, bytes, false);
  return ticket < 0 ? static_cast<int>(-ticket) : Wait(ticket);
}

// Covers the writes already answered when it is sent; a write still in flight must be waited for
// first.
int NbdBlocks::Flush() {
  if (handle_ == nullptr) return dropped_;
  const int64_t ticket = Nbd().start_flush(handle_, NBD_NULL_COMPLETION, 0);
  return ticket < 0 ? Failed() : Wait(ticket);
}

// Returns a ticket for Wait, or a negated errno value. The bytes must stay in place until Wait
// returns, because libnbd fills them while it runs any wait on this connection.
int64_t NbdBlocks::StartRead(uint64_t sector, uint32_t count, void* bytes) {
  if (!Within(sector, count)) return -EINVAL;
  if (handle_ == nullptr) return -dropped_;
  const int64_t cookie = Nbd().start_read(handle_, bytes, size_t{count} * BLOCK_SECTOR,
                                          sector * BLOCK_SECTOR, NBD_NULL_COMPLETION, 0);
  return cookie < 0 ? -Failed() : cookie;
}

// Ask for through only where WritesThrough() is true: libnbd by default refuses the flag for a
// server that does not offer FUA.
int64_t NbdBlocks::StartWrite(uint64_t sector, uint32_t count, const void* bytes, bool through) {
  if (!Within(sector, count)) return -EINVAL;
  if (handle_ == nullptr) return -dropped_;
  const int64_t cookie =
      Nbd().start_write(handle_, bytes, size_t{count} * BLOCK_SECTOR, sector * BLOCK_SECTOR,
                        NBD_NULL_COMPLETION, through ? LIBNBD_CMD_FLAG_FUA : 0);
  return cookie < 0 ? -Failed() : cookie;
}

// Run moves all requests in flight along, so another ticket may be answered first; libnbd keeps
// that result for its own Wait. A ticket is good for one Wait, since libnbd forgets a command once
// it has reported it complete. There is no time limit: a slow server is waited for until it
// answers, the connection fails or a stop ends it.
int NbdBlocks::Wait(int64_t ticket) {
  const int result = Run([this, ticket] {
    return Nbd().completed(handle_, static_cast<uint64_t>(ticket));
  }, -1);
  return result == FAILED ? Failed() : result;
}
