// The signals that stop a run (SIGINT, SIGTERM, SIGHUP), caught so that the host ends the run
// between two of its calls, with its files whole; and the signals that must not end it at all.
#pragma once
#include <poll.h>

#include <cerrno>
#include <csignal>

// The exit code of a run stopped by signal N is this plus N, as a shell reports a killed one.
constexpr int STOPPED_BY_SIGNAL_BASE = 128;

// SIGPIPE and SIGXFSZ ignored from now on, for the whole process: a broken pipe or the file size
// limit is then a failed write, which the writer reports.
void IgnoreOutputSignals();

// The stop signal noted and not yet taken; read through StopSignals.
extern volatile sig_atomic_t stop_signal_pending;

// Readable from the moment a stop signal comes until it is taken; -1 while no StopSignals lives.
int StopWakeFd();

// How long a wait on another process (a server, a daemon) goes on once a stop signal has come,
// counted from when a wait first saw it: time for a server that answers to finish what it was
// asked, so that its disk is left as a request's end leaves it; none for one that has stalled.
constexpr int STOPPED_WAIT_MS = 300;

// poll() on the descriptors for up to timeout_ms (-1: no limit), woken by a stop signal too: the
// number ready, 0 once the time is up, or -1 with errno set, EINTR once a stop signal has been
// pending for STOPPED_WAIT_MS. Any other signal's EINTR is waited through.
int PollUnlessStopped(pollfd* fds, nfds_t count, int timeout_ms);

// For the long walks beneath the host's calls (over a volume's FAT, say): EINTR from the moment
// a stop signal comes, so that the walk gives up and the host ends the run at its next call.
inline int StopError() { return stop_signal_pending != 0 ? EINTR : 0; }

// While one lives: each stop signal not ignored at the time is noted; SIGPIPE and SIGXFSZ are
// ignored, unless IgnoreOutputSignals has ignored them for good already, so that a broken pipe
// or the file size limit is a failed write; SIGCHLD is at its default, so that a child's status
// can be waited for. The dispositions before are restored when the last one ends.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the stop signal that came and was not yet taken, 0 for none.
  // Inline: every call the program makes asks it.
  int Pending() const { return stop_signal_pending; }
  // Readable from the moment a stop signal comes until it is taken: for waits to wake on.
  int WakeFd() const;
  // Forgets the signal that came: it has been answered.
  void Take();
};
