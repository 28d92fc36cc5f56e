/*
 * Appends a run's events to one descriptor as JSON lines. Open swaps in a new file, each Record
 * method builds one object, and WriteLine adds the newline and hands it to WriteWhole; with no
 * file open they return 0.
 */
#include "host/linux/transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/json_text.h"
#include "host/posix/retried_calls.h"

// An empty string means success, anything else is the message to show. The old file is closed
// first, so a failed Open leaves no transcript.
std::string Transcript::Open(const std::string& path) {
  Close();
  // Not blocking: a FIFO without a reader fails at once (ENXIO) instead of holding the start.
  const int fd = RetriedOnSignal([&] {
    // The descriptor stays non-blocking: a full pipe makes a later write fail with EAGAIN instead
    // of stalling the run.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0666);
  });
  if (fd < 0) {
    if (errno == ENXIO) return "cannot open " + JsonQuoted(path) + ": no process reads the pipe";
    return "cannot open " + JsonQuoted(path) + ": " + std::strerror(errno);
  }
  struct stat file;
  if (fstat(fd, &file) != 0 || !(S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode))) {
    close(fd);
    return JsonQuoted(path) + " is neither a regular file nor a pipe";
  }
  fd_ = fd;
  return "";
}

void Transcript::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// A null caption is recorded as null, a null text as an empty string.
int Transcript::RecordBox(const BoxRequest& box, int16_t result) {
  if (fd_ < 0) return 0;  // no line is formed for no transcript
  return WriteLine(R"({"event":"box","owner":)" + std::to_string(box.owner) + R"(,"caption":)" +
                   (box.caption ? JsonQuotedAnsi(box.caption) : "null") + R"(,"text":)" +
                   JsonQuotedAnsi(box.text ? box.text : "") + R"(,"style":)" +
                   std::to_string(box.style) + R"(,"result":)" + std::to_string(result) + "}");
}

int Transcript::RecordRestart(uint32_t code, uint16_t reserved, bool restarted) {
  if (fd_ < 0) return 0;
  return WriteLine(R"({"event":"restart","code":)" + std::to_string(code) + R"(,"reserved":)" +
                   std::to_string(reserved) + R"(,"outcome":)" +
                   (restarted ? R"("restarted")" : R"("refused")") + "}");
}

int Transcript::RecordNotice(const std::string& text) {
  return WriteLine(R"({"event":"notice","text":)" + JsonQuoted(text) + "}");
}

int Transcript::WriteLine(const std::string& line) {
  if (fd_ < 0) return 0;
  const std::string text = line + "\n";
  size_t put;
  // After an error, part of the line may already be written.
  return WriteWhole(fd_, text.data(), text.size(), &put);
}
