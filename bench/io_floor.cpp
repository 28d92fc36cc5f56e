// The floor of a switch's I/O: the four passes' reads, writes, syncs, rename and delete as the
// host makes them (32 KiB blocks), with no line work, so that tolverin's time can be held
// against what its way of rewriting must spend in any case.
//
//   io_floor DRIVE        rewrites DRIVE/MSDOS.SYS unchanged through DRIVE/$$temp$$.$$$
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t Block = 32 * 1024;
char block[Block];

[[noreturn]] void Fail(const std::string& what) {
  std::perror(("io_floor: " + what).c_str());
  std::exit(1);
}

int Open(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path);
  return fd;
}

// Reads to the end, writing each block to out unless it is -1; stops after one block if asked.
void Copy(int in, int out, bool one_block = false) {
  for (;;) {
    const ssize_t got = read(in, block, Block);
    if (got < 0) Fail("read");
    if (got == 0 || (out >= 0 && write(out, block, got) != got)) return;
    if (one_block) return;
  }
}

void Sync(int fd) {
  if (fsync(fd) != 0) Fail("fsync");
}

void SyncDirectory(const std::string& drive) {
  const int fd = Open(drive, O_RDONLY | O_DIRECTORY);
  Sync(fd);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: io_floor DRIVE\n");
    return 1;
  }
  const std::string drive = argv[1];
  const std::string boot = drive + "/MSDOS.SYS", temp = drive + "/$$temp$$.$$$",
                    staging = drive + "/.tolverin-stage-floor";
  int in = Open(boot, O_RDONLY);  // pass 1: the whole file
  Copy(in, -1);
  close(in);
  in = Open(boot, O_RDONLY);  // pass 2: the first line
  Copy(in, -1, true);
  close(in);
  in = Open(boot, O_RDONLY);  // pass 3: the copy, on disk before the boot file is touched
  int out = Open(temp, O_WRONLY | O_CREAT | O_TRUNC);
  SyncDirectory(drive);
  Copy(in, out);
  Sync(out);
  close(out);
  close(in);
  in = Open(temp, O_RDONLY);  // pass 4: back through a staging file that takes the old one's place
  out = Open(staging, O_WRONLY | O_CREAT | O_EXCL);
  Copy(in, out);
  Sync(out);
  close(out);
  if (rename(staging.c_str(), boot.c_str()) != 0) Fail("rename");
  SyncDirectory(drive);
  close(in);
  if (unlink(temp.c_str()) != 0) Fail("unlink");
  return 0;
}
