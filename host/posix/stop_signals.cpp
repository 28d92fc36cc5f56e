#include "host/posix/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

volatile sig_atomic_t stop_signal_pending = 0;

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ};

int wake[2] = {-1, -1};  // the pipe a signal writes a byte to
int users = 0;           // StopSignals alive; the handlers are the process's
bool ignored_for_good = false;  // IgnoreOutputSignals was called: nothing to set or restore
struct sigaction before[NSIG];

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
}

int StopSignals::WakeFd() const { return wake[0]; }

void StopSignals::Take() {
  // Held off meanwhile, so that the byte and the note go together.
  sigset_t stops, was;
  sigemptyset(&stops);
  for (int signal : STOP_SIGNALS) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, &was);
  Drain();
  stop_signal_pending = 0;
  sigprocmask(SIG_SETMASK, &was, nullptr);
}
