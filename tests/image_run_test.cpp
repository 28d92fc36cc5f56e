// The program as whole-process runs on disk images: every rewrite the directory drive is tested
// with, a Windows 95 drive C: on each kind of FAT volume, and the runs that change nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/image_disk.h"
#include "tests/process.h"
#include "tests/rewrite_cases.h"
#include "tests/run_support.h"

namespace {

using Names = std::vector<std::string>;

// The last line of a run's transcript, "" for none.
std::string LastLine(const Lines& transcript) {
  return transcript.empty() ? "" : transcript.back();
}

TEST(ImageRun, RewriteOfEachKindOfContent) {
  TempImage image(ImageKind::DISK_FAT16);
  const std::string empty = image.Bytes();
  for (const RewriteCase& c : RewriteCases()) {
    SCOPED_TRACE(c.what);
    image.Restore(empty);
    image.Put("MSDOS.SYS", c.before);
    const RunResult run = RunOnDrive(TOLVERIN_BINARY, image.Setting(), "no,ok").result;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(image.Get("MSDOS.SYS"), c.after);
    EXPECT_EQ(image.Attributes("MSDOS.SYS"), 0x27);
    EXPECT_EQ(image.Names(), Names{"MSDOS.SYS"}) << "rewritten in place under its own name";
    EXPECT_EQ(image.Problems(), Names{});
  }
}

// A Windows 95 drive C: as mtools makes it: system files with their attributes, a folder and a
// file with long names, free space in holes that a new boot file must span.
void FillLikeWindows95(TempImage& image, const std::string& boot) {
  image.Put("msdos.sys", boot, 0x27);
  image.Put("IO.SYS", std::string(40000, 'i'), 0x07);
  image.Put("COMMAND.COM", std::string(93000, 'c'), 0x20);
  image.MakeFolder("Program Files");
  image.Put("Program Files\\Internet Explorer.txt", "hello", 0x20);
  image.Put("Setup log.txt", std::string(700, 'l'));
  for (int i = 0; i < 8; ++i) image.Put("F" + std::to_string(i), std::string(1500, 'f'));
  for (int i = 0; i < 8; i += 2) image.Remove("F" + std::to_string(i));
}

TEST(ImageRun, AWindows95DriveIsSwitchedBothWaysOnEveryKindOfFat) {
  // Long enough to need clusters from several holes.
  std::string boot = TypicalBootFile;
  for (int i = 0; i < 120; ++i) boot += ";" + std::string(60, 'x') + "\r\n";
  const std::string switched = SwitchedToMsdos(boot);
  for (const ImageKind kind : {ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT16,
                              ImageKind::DISK_FAT32, ImageKind::VOLUME_FAT32_4K}) {
    SCOPED_TRACE(KindName(kind));
    TempImage image(kind);
    FillLikeWindows95(image, boot);
    image.Put("msdos.w40", switched, 0x27);
    const Names names = image.Names();
    const std::string folder = image.Listing("Program Files");
    RunResult run = RunOnDrive(TOLVERIN_BINARY, image.Setting(), "no,ok").result;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(image.Get("msdos.sys"), switched);
    run = RunOnDrive(TOLVERIN_BINARY, image.Setting(), "no,ok", {{"TOLVERIN_WINVER", "3.10"}})
              .result;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(image.Get("msdos.w40"), boot);
    for (const char* name : {"msdos.sys", "msdos.w40"}) EXPECT_EQ(image.Attributes(name), 0x27);
    EXPECT_EQ(image.Names(), names) << "no temporary file left, every long name kept";
    EXPECT_EQ(image.Get("IO.SYS"), std::string(40000, 'i'));
    EXPECT_EQ(image.Attributes("IO.SYS"), 0x07);
    EXPECT_EQ(image.Get("COMMAND.COM"), std::string(93000, 'c'));
    EXPECT_EQ(image.Listing("Program Files"), folder);
    EXPECT_EQ(image.Problems(), Names{});
  }
}

TEST(ImageRun, RunsThatChangeNothingLeaveTheImageByteForByte) {
  const struct {
    const char* what;
    std::string boot;  // "" for none
    std::string answers;
    std::string said;
  } cases[] = {
      {"cancel", TypicalBootFile, "cancel", BoxLine(BoxText::MsdosQuestion, 3, 2)},
      {"no boot file", "", "ok", BoxLine(BoxText::MsdosSysMissing, 0, 1)},
      {"no boot file's format", "BootWin=1\r\n[Options]\r\n", "no,ok",
       BoxLine(BoxText::InvalidFormat, 0, 1)},
  };
  TempImage image(ImageKind::DISK_FAT32);
  const std::string empty = image.Bytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    image.Restore(empty);
    if (!c.boot.empty()) image.Put("msdos.sys", c.boot, 0x27);
    const std::string before = image.Bytes();
    const RunRecord run = RunOnDrive(TOLVERIN_BINARY, image.Setting(), c.answers);
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_TRUE(image.Bytes() == before) << "the image changed";
    EXPECT_EQ(LastLine(run.transcript), c.said);
  }
}

// The copy cannot be written whole: the write that meets the full volume comes short (101),
// and the boot file and the volume stand as they were.
TEST(ImageRun, AFullVolumeStopsTheRunWithTheBootFileOld) {
  TempImage image(ImageKind::FLOPPY_FAT12);
  image.Put("msdos.sys", TypicalBootFile + std::string(3000, ';') + "\r\n", 0x27);
  image.Put("FILLER", std::string(image.FreeBytes() - 512, 'f'));  // one cluster left
  const std::string boot = image.Get("msdos.sys");
  const RunResult run = RunOnDrive(TOLVERIN_BINARY, image.Setting(), "no,ok").result;
  EXPECT_EQ(run.exit_code, 101) << run.err;
  EXPECT_EQ(image.Get("msdos.sys"), boot);
  EXPECT_EQ(image.Attributes("msdos.sys"), 0x27);
  EXPECT_EQ(image.Problems(), Names{});
}

// The restart command of a virtual machine starts it on the image, which it must be able to lock.
TEST(ImageRun, TheImageIsFreeWhenTheRestartCommandRuns) {
  TempImage image(ImageKind::FLOPPY_FAT12);
  image.Put("msdos.sys", TypicalBootFile, 0x27);
  // flock(1) cannot take an open file description lock; a second tolverin run can.
  const std::string again = std::string("TOLVERIN_RESTART_COMMAND= TOLVERIN_ANSWERS=cancel ") +
                            TOLVERIN_BINARY;
  const RunRecord run =
      RunOnDrive(TOLVERIN_BINARY, image.Setting(), "yes", {{"TOLVERIN_RESTART_COMMAND", again}});
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.err, "") << "the command found the image locked";
  EXPECT_EQ(LastLine(run.transcript), RestartLine("restarted"));
}

// Each virtual machine's disk format, switched by the program and converted back to raw to be
// read by mtools and checked.
TEST(ImageRun, EachVirtualDiskFormatIsSwitchedInPlace) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* name;
    const char* format = "";  // TOLVERIN_FORMAT, when the name does not say it
  } formats[] = {
      {"qcow2", {"-O", "qcow2"}, "disk.qcow2"},
      {"qcow2 version 2", {"-O", "qcow2", "-o", "compat=0.10"}, "old.qcow2"},
      {"qcow", {"-O", "qcow"}, "disk.qcow"},
      {"QED", {"-O", "qed"}, "disk.qed"},
      {"qcow2 without an extension, named by the setting", {"-O", "qcow2"}, "disk", "qcow2"},
      {"VDI", {"-O", "vdi"}, "disk.vdi"},
      {"VMDK", {"-O", "vmdk"}, "disk.vmdk"},
      {"VHDX", {"-O", "vhdx"}, "disk.vhdx"},
      {"dynamic VHD", {"-O", "vpc"}, "dynamic.vhd"},
      {"fixed VHD", {"-O", "vpc", "-o", "subformat=fixed"}, "fixed.vhd"},
  };
  TempImage image(ImageKind::DISK_FAT16);
  image.Put("msdos.sys", TypicalBootFile, 0x27);
  image.Put("IO.SYS", std::string(5000, 'i'), 0x07);
  const std::string fresh = image.Bytes();
  for (const auto& format : formats) {
    SCOPED_TRACE(format.what);
    image.Restore(fresh);
    const std::filesystem::path converted = image.Folder() / format.name;
    ASSERT_EQ(ConvertImage(image.Path(), converted, format.options), "");
    std::map<std::string, std::string> named;
    if (*format.format) named["TOLVERIN_FORMAT"] = format.format;
    const RunResult run = RunOnDrive(TOLVERIN_BINARY, converted.string(), "no,ok", named).result;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The image is closed once the run has ended: qemu-nbd has let it go.
    ASSERT_EQ(ConvertImage(converted, image.Path(), {"-O", "raw"}), "");
    EXPECT_EQ(image.Get("msdos.sys"), SwitchedToMsdos(TypicalBootFile));
    EXPECT_EQ(image.Attributes("msdos.sys"), 0x27);
    EXPECT_EQ(image.Get("IO.SYS"), std::string(5000, 'i'));
    EXPECT_EQ(image.Names(), (Names{"IO.SYS", "msdos.sys"}));
    EXPECT_EQ(image.Problems(), Names{});
  }
}

// A TCP port on the loopback interface that nothing listens on just now.
int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

TEST(ImageRun, AnNbdUriReachesADiskThatAServerExports) {
  TempImage image(ImageKind::DISK_FAT16);
  image.Put("msdos.sys", TypicalBootFile, 0x27);
  const std::string port = std::to_string(FreeLoopbackPort());
  const pid_t server = fork();
  if (server == 0) {
    execlp("qemu-nbd", "qemu-nbd", "--format=raw", "--bind=127.0.0.1", ("--port=" + port).c_str(),
           image.Setting().c_str(), nullptr);
    _exit(127);
  }
  const std::string uri = "nbd://127.0.0.1:" + port;
  RunResult run = RunOnDrive(TOLVERIN_BINARY, uri, "no,ok").result;
  // The server may not listen yet: the start is refused until it does.
  for (int tries = 0; run.exit_code == 255 && tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run = RunOnDrive(TOLVERIN_BINARY, uri, "no,ok").result;
  }
  EXPECT_EQ(run.exit_code, 0) << run.err;
  int status;
  waitpid(server, &status, 0);  // qemu-nbd ends when its one client goes
  EXPECT_EQ(image.Get("msdos.sys"), SwitchedToMsdos(TypicalBootFile));
  EXPECT_EQ(image.Attributes("msdos.sys"), 0x27);
  EXPECT_EQ(image.Problems(), Names{});
}

TEST(ImageRun, ABadImageRefusesTheStartInOneLine) {
  TempImage image(ImageKind::FLOPPY_FAT12);
  image.Restore(std::string(100000, 'x'));
  const RunResult run = RunOnDrive(TOLVERIN_BINARY, image.Setting(), "no,ok").result;
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.err, "tolverin: drive C: \"" + image.Setting() +
                         "\" is a raw disk that holds no FAT volume and no partition table: its "
                         "first sector lacks the boot signature 55h AAh\n");
  EXPECT_EQ(image.Bytes(), std::string(100000, 'x'));
}

}  // namespace
