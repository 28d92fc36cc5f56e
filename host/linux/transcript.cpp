#include "host/linux/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/linux/json_text.h"

int Transcript::Open(const std::string& path) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd_ < 0 ? errno : 0;
}

void Transcript::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void Transcript::RecordBox(const BoxRequest& box, int16_t result) {
  if (fd_ < 0) return;  // no line is formed for no transcript
  WriteLine(R"({"event":"box","owner":)" + std::to_string(box.owner) + R"(,"caption":)" +
            (box.caption ? JsonQuotedAnsi(box.caption) : "null") + R"(,"text":)" +
            JsonQuotedAnsi(box.text ? box.text : "") + R"(,"style":)" + std::to_string(box.style) +
            R"(,"result":)" + std::to_string(result) + "}");
}

void Transcript::RecordRestart(uint32_t code, uint16_t reserved, bool restarted) {
  if (fd_ < 0) return;
  WriteLine(R"({"event":"restart","code":)" + std::to_string(code) + R"(,"reserved":)" +
            std::to_string(reserved) + R"(,"outcome":)" +
            (restarted ? R"("restarted")" : R"("refused")") + "}");
}

void Transcript::RecordNotice(const std::string& text) {
  WriteLine(R"({"event":"notice","text":)" + JsonQuoted(text) + "}");
}

void Transcript::WriteLine(const std::string& line) {
  if (fd_ < 0) return;
  const std::string text = line + "\n";
  while (write(fd_, text.data(), text.size()) < 0 && errno == EINTR) {
  }
}
