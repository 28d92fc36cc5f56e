#include "host/posix/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

volatile sig_atomic_t stop_signal_pending = 0;

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ};

int wake[2] = {-1, -1};  // the pipe a signal writes a byte to
int users = 0;           // StopSignals alive; the handlers are the process's
bool ignored_for_good = false;  // IgnoreOutputSignals was called: nothing to set or restore
struct sigaction before[NSIG];
using Clock = std::chrono::steady_clock;
std::optional<Clock::time_point> stop_seen;  // when a wait first saw the stop not yet taken
constexpr nfds_t MOST_POLLED = 8;              // the descriptors a wait watches, the wake one too

void Noted(int signal) {
  const int saved = errno;
  stop_signal_pending = signal;
  [[maybe_unused]] const ssize_t wrote = write(wake[1], "!", 1);  // full: a byte is there
  errno = saved;
}

// One call each: the action set and the one before it read together.
void Install(int signal, void (*handler)(int), bool unless_ignored) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read or wait comes back to look
  sigaction(signal, &action, &before[signal]);
  if (unless_ignored && before[signal].sa_handler == SIG_IGN) {
    sigaction(signal, &before[signal], nullptr);  // ignored again, as nohup asked
  }
}

void Drain() {
  char bytes[16];
  while (read(wake[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void IgnoreOutputSignals() {
  for (int signal : IGNORED_SIGNALS) std::signal(signal, SIG_IGN);
  ignored_for_good = true;
}

StopSignals::StopSignals() {
  if (users++ > 0) return;
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
  for (int signal : STOP_SIGNALS) Install(signal, Noted, true);
  if (!ignored_for_good) {
    for (int signal : IGNORED_SIGNALS) Install(signal, SIG_IGN, false);
  }
  Install(SIGCHLD, SIG_DFL, false);
}

StopSignals::~StopSignals() {
  if (--users > 0) return;
  for (int signal : STOP_SIGNALS) sigaction(signal, &before[signal], nullptr);
  if (!ignored_for_good) {
    for (int signal : IGNORED_SIGNALS) sigaction(signal, &before[signal], nullptr);
  }
  sigaction(SIGCHLD, &before[SIGCHLD], nullptr);
  close(wake[0]);
  close(wake[1]);
  wake[0] = wake[1] = -1;
  stop_signal_pending = 0;
  stop_seen.reset();
}

int StopSignals::WakeFd() const { return wake[0]; }

int StopWakeFd() { return wake[0]; }

int PollUnlessStopped(pollfd* fds, nfds_t count, int timeout_ms) {
  if (count >= MOST_POLLED) {
    errno = EINVAL;
    return -1;
  }
  const std::optional<Clock::time_point> deadline =
      timeout_ms < 0 ? std::nullopt
                     : std::optional(Clock::now() + std::chrono::milliseconds(timeout_ms));
  for (;;) {
    std::optional<Clock::time_point> until = deadline;
    // Once a stop is pending the wake byte stays: only the descriptors given are watched.
    const bool stopping = stop_signal_pending != 0;
    if (stopping) {
      if (!stop_seen) stop_seen = Clock::now();
      const Clock::time_point given_up = *stop_seen + std::chrono::milliseconds(STOPPED_WAIT_MS);
      if (Clock::now() >= given_up) {
        errno = EINTR;
        return -1;
      }
      until = until ? std::min(*until, given_up) : given_up;
    }
    pollfd polled[MOST_POLLED];
    std::copy(fds, fds + count, polled);
    polled[count] = {stopping ? -1 : wake[0], POLLIN, 0};
    int left_ms = -1;
    if (until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
      left_ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    const int ready = poll(polled, count + 1, left_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = polled[i].revents;
    const int given_ready = ready - (polled[count].revents != 0 ? 1 : 0);
    if (given_ready > 0) return given_ready;
    if (ready == 0 && deadline && Clock::now() >= *deadline) return 0;
  }
}

void StopSignals::Take() {
  // Held off meanwhile, so that the byte and the note go together.
  sigset_t stops, was;
  sigemptyset(&stops);
  for (int signal : STOP_SIGNALS) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, &was);
  Drain();
  stop_signal_pending = 0;
  stop_seen.reset();
  sigprocmask(SIG_SETMASK, &was, nullptr);
}
