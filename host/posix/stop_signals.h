// The signals that stop a run (SIGINT, SIGTERM, SIGHUP), caught so that the host ends the run
// between two of its calls, with its files whole; and the signals that must not end it at all.
#pragma once
#include <cerrno>
#include <csignal>

// The exit code of a run stopped by signal N is this plus N, as a shell reports a killed one.
constexpr int STOPPED_BY_SIGNAL_BASE = 128;

// SIGPIPE and SIGXFSZ ignored from now on, for the whole process: a broken pipe or the file size
// limit is then a failed write, which the writer reports.
void IgnoreOutputSignals();

// The stop signal noted and not yet taken; read through StopSignals.
extern volatile sig_atomic_t stop_signal_pending;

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
