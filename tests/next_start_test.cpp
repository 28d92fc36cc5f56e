// What the next start brings: the status query and the default switch on both sides of a
// Windows 95 dual boot (its files renamed to *.W40 while the earlier MS-DOS is the one that
// starts), in a directory, a raw image and a qcow2 image; and what scripted runs say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/image_disk.h"
#include "tests/run_support.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Windows 95's text boot file; its BootWin= value is the one the last start left.
std::string Win95BootFile(char value) {
  return "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n\r\n"
         "[Options]\r\nBootMulti=1\r\nBootWin=" +
         std::string(1, value) + "\r\nBootGUI=1\r\nLogo=1\r\n";
}

// The files of both systems' starts, as Windows 95 leaves them on each side. The earlier DOS's
// MSDOS.SYS is a binary of its own.
const std::string DosIo = std::string(4000, '\x90') + "old IO.SYS";
const std::string DosMsdos = std::string("\xE9\x1D\x02", 3) + std::string(3000, '\0') + "old DOS";
const std::string DosCommand = "MZ" + std::string(2000, 'c') + "old COMMAND";
const std::string Win95Io = "MZ" + std::string(6000, 'w') + "Windows 95 IO.SYS";
const std::string Win95Command = "MZ" + std::string(3000, 'k') + "Windows 95 COMMAND";

// On the Windows 95 side (the last start was Windows 95's, BootWin=1): the earlier DOS's files
// wait as *.DOS.
Files Windows95Side() {
  return {{"IO.SYS", Win95Io},         {"MSDOS.SYS", Win95BootFile('1')},
          {"COMMAND.COM", Win95Command}, {"IO.DOS", DosIo},
          {"MSDOS.DOS", DosMsdos},       {"COMMAND.DOS", DosCommand}};
}

// On the earlier MS-DOS side (the last start was with BootWin=0): Windows 95's wait as *.W40.
Files MsdosSide() {
  return {{"IO.SYS", DosIo},           {"MSDOS.SYS", DosMsdos},
          {"COMMAND.COM", DosCommand}, {"IO.W40", Win95Io},
          {"MSDOS.W40", Win95BootFile('0')}, {"COMMAND.W40", Win95Command}};
}

// Drive C: of one kind, holding a file set: how to name it, its bytes, its files read back.
class Drive {
 public:
  virtual ~Drive() = default;
  virtual std::string Setting() const = 0;
  virtual std::string Bytes() const = 0;  // the whole image, or the files of a directory
  virtual Files Read() = 0;
  virtual std::vector<std::string> Problems() { return {}; }
};

class DirectoryDrive : public Drive {
 public:
  explicit DirectoryDrive(const Files& files) {
    for (const auto& [name, bytes] : files) drive_.Put(name, bytes, 0x27);
  }
  std::string Setting() const override { return drive_.Setting(); }
  std::string Bytes() const override {
    std::string all;
    for (const std::string& name : drive_.Names()) all += name + "\n" + drive_.Get(name) + "\n";
    return all;
  }
  Files Read() override {
    Files files;
    for (const std::string& name : drive_.Names()) files[name] = drive_.Get(name);
    return files;
  }

 private:
  TempDrive drive_;
};

// A FAT16 hard disk image filled with mtools; qcow2: converted, and back to raw to be read.
class ImageDrive : public Drive {
 public:
  ImageDrive(const Files& files, bool qcow2) : image_(ImageKind::DISK_FAT16), qcow2_(qcow2) {
    for (const auto& [name, bytes] : files) image_.Put(name, bytes, 0x27);
    if (qcow2_) {
      EXPECT_EQ(ConvertImage(image_.Path(), Qcow2(), {"-O", "qcow2"}), "");
    }
  }
  std::string Setting() const override { return qcow2_ ? Qcow2().string() : image_.Setting(); }
  std::string Bytes() const override {
    if (!qcow2_) return image_.Bytes();
    return Command({"cat", Qcow2().string()}).out;
  }
  Files Read() override {
    if (qcow2_) {
      EXPECT_EQ(ConvertImage(Qcow2(), image_.Path(), {"-O", "raw"}), "");
    }
    return image_.Files();
  }
  std::vector<std::string> Problems() override { return image_.Problems(); }

 private:
  fs::path Qcow2() const { return image_.Folder() / "win95.qcow2"; }
  TempImage image_;
  bool qcow2_;
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<Drive>(const Files&)> make;
};

const Kind Kinds[] = {
    {"directory", [](const Files& f) { return std::make_unique<DirectoryDrive>(f); }},
    {"raw image", [](const Files& f) { return std::make_unique<ImageDrive>(f, false); }},
    {"qcow2 image", [](const Files& f) { return std::make_unique<ImageDrive>(f, true); }},
};

RunResult Status(const Drive& drive) {
  return RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.Setting()}}, {"--status=json"});
}

std::string StatusJson(const char* side, const char* file, char value, const char* next,
                       const std::string& drive) {
  return std::string("{\"drive\":\"") + drive + "\",\"side\":\"" + side + "\",\"file\":\"" + file +
         "\",\"bootwin\":[\"" + value + "\"],\"next\":\"" + next + "\",\"notes\":[]}\n";
}

TEST(NextStart, StatusAndTheDefaultSwitchOnEitherSideOfEachKindOfDrive) {
  const struct {
    const char* side;
    std::function<Files()> files;
    const char* boot_file;
    char before, after;  // the file's BootWin= value
    const char* next_before;
    const char* next_after;
    const char* question;
    const char* side_note;  // the start of the line auto adds; empty for none
  } sides[] = {
      {"windows95", Windows95Side, "MSDOS.SYS", '1', '0', "windows95", "msdos",
       "Restart in MSDOS mode now?", ""},
      {"msdos", MsdosSide, "MSDOS.W40", '0', '1', "msdos", "windows95",
       "Restart in Win'95 mode now?", "tolverin: drive C: is on the earlier MS-DOS side: "},
  };
  for (const Kind& kind : Kinds) {
    for (const auto& side : sides) {
      SCOPED_TRACE(std::string(kind.name) + ", " + side.side + " side");
      const Files files = side.files();
      std::unique_ptr<Drive> drive = kind.make(files);
      const std::string before = drive->Bytes();

      const RunResult status = Status(*drive);
      EXPECT_EQ(status.exit_code, 0) << status.err;
      EXPECT_EQ(status.out, StatusJson(side.side, side.boot_file, side.before, side.next_before,
                                       drive->Setting()));
      EXPECT_EQ(status.err, "");
      EXPECT_EQ(drive->Bytes(), before) << "the status query changed drive C:";

      const RunResult run = RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive->Setting()},
                                                         {"TOLVERIN_ANSWERS", "no,ok"},
                                                         {"TOLVERIN_QUIET", ""}});
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(run.err.starts_with(side.side_note)) << run.err;
      EXPECT_NE(run.err.find(std::string("box \"") + side.question + "\": no\n"),
                std::string::npos)
          << run.err;

      const RunResult after = Status(*drive);
      EXPECT_EQ(after.out, StatusJson(side.side, side.boot_file, side.after, side.next_after,
                                      drive->Setting()));
      Files switched = files;
      switched[side.boot_file] = Win95BootFile(side.after);
      EXPECT_EQ(drive->Read(), switched);
      EXPECT_EQ(drive->Problems(), std::vector<std::string>{});
    }
  }
}

// What the query makes of boot files that leave the next start in doubt, and its exit codes.
TEST(NextStart, StatusTellsWhatADoubtfulDriveHolds) {
  const std::string header = "[Options]\r\nBootMulti=1\r\n";
  const struct {
    const char* what;
    Files files;
    int exit_code;
    std::string json;  // after the drive's name
  } cases[] = {
      {"no boot file", {{"IO.SYS", DosIo}}, 1,
       R"j("side":null,"file":null,"bootwin":[],"next":null,"notes":["drive C: holds neither MSDOS.SYS nor MSDOS.W40: a switch says \"Cannot locate MSDOS.SYS!\""]})j"},
      {"no BootWin= line", {{"MSDOS.SYS", header}}, 0,
       R"j("side":"windows95","file":"MSDOS.SYS","bootwin":[],"next":"windows95","notes":["MSDOS.SYS has no BootWin= line: Windows 95 then starts as with BootWin=1 (a switch inserts one after each [Options] header)"]})j"},
      {"values that disagree", {{"MSDOS.SYS", header + "BootWin=1\r\nbootwin=0\r\n"}}, 0,
       R"j("side":"windows95","file":"MSDOS.SYS","bootwin":["1","0"],"next":null,"notes":["MSDOS.SYS has BootWin= lines that disagree: which one Windows 95 follows is not known; a switch makes them agree"]})j"},
      {"both text", {{"MSDOS.SYS", Win95BootFile('1')}, {"MSDOS.W40", Win95BootFile('0')}}, 0,
       R"j("side":"windows95","file":"MSDOS.SYS","bootwin":["1"],"next":"windows95","notes":["MSDOS.SYS and MSDOS.W40 are both text boot files: the drive is taken as on the Windows 95 side, and a switch changes MSDOS.SYS"]})j"},
      // A switch refuses these: the notes say no more of what it would do, and the values are
      // those of the lines an editor shows.
      {"LF line ends", {{"MSDOS.SYS", "[Paths]\nBootWin=1\n"}}, 0,
       R"j("side":"windows95","file":"MSDOS.SYS","bootwin":["1"],"next":"windows95","notes":["MSDOS.SYS has lines ended by LF alone where DOS wants CR LF: a switch refuses it and says \"Invalid format for MSDOS.*!\"; convert it with unix2dos (package dos2unix), then run again"]})j"},
      {"BootWin=0 with some LF line ends", {{"MSDOS.SYS", header + "X=1\nBootWin=0\r\n"}}, 0,
       R"j("side":"windows95","file":"MSDOS.SYS","bootwin":["0"],"next":null,"notes":["MSDOS.SYS has lines ended by LF alone where DOS wants CR LF: a switch refuses it and says \"Invalid format for MSDOS.*!\"; convert it with unix2dos (package dos2unix), then run again","MSDOS.SYS ends lines by LF alone: whether Windows 95 then sees its BootWin=0 is not known"]})j"},
      {"no BootWin= line and LF line ends", {{"MSDOS.SYS", "[Options]\nBootMulti=1\n"}}, 0,
       R"j("side":"windows95","file":"MSDOS.SYS","bootwin":[],"next":"windows95","notes":["MSDOS.SYS has lines ended by LF alone where DOS wants CR LF: a switch refuses it and says \"Invalid format for MSDOS.*!\"; convert it with unix2dos (package dos2unix), then run again","MSDOS.SYS has no BootWin= line: Windows 95 then starts as with BootWin=1"]})j"},
      {"a W40 that is no text either", {{"MSDOS.SYS", DosMsdos}, {"MSDOS.W40", DosMsdos}}, 1,
       R"j("side":"msdos","file":null,"bootwin":[],"next":null,"notes":["MSDOS.W40 is no text boot file either: a switch says \"Invalid format for MSDOS.*!\""]})j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DirectoryDrive drive(c.files);
    const RunResult status = Status(drive);
    EXPECT_EQ(status.exit_code, c.exit_code) << status.err;
    EXPECT_EQ(status.out, "{\"drive\":\"" + drive.Setting() + "\"," + c.json + "\n");
  }
}

TEST(NextStart, TheHumanFormSaysTheSameInLines) {
  const struct {
    Files files;
    std::string after_drive;
  } cases[] = {
      {MsdosSide(),
       "side:        the earlier MS-DOS (MSDOS.SYS is its own, MSDOS.W40 waits)\n"
       "boot file:   MSDOS.W40: BootWin=0\nnext start:  MSDOS mode\n"},
      {{{"MSDOS.SYS", "[Options]\nBootWin=1\n"}},
       "side:        Windows 95 (MSDOS.SYS is its text boot file)\n"
       "boot file:   MSDOS.SYS: BootWin=1, with lines ended by LF alone\n"
       "next start:  Win'95 mode\nnote:        MSDOS.SYS has lines ended by LF alone where DOS "
       "wants CR LF: a switch refuses it and says \"Invalid format for MSDOS.*!\"; convert it "
       "with unix2dos (package dos2unix), then run again\n"},
  };
  for (const auto& c : cases) {
    DirectoryDrive drive(c.files);
    const RunResult status =
        RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.Setting()}}, {"--status"});
    EXPECT_EQ(status.exit_code, 0);
    EXPECT_EQ(status.out, "drive C:     " + drive.Setting() + "\n" + c.after_drive);
  }
}

// The value is the file's bytes: an escape sequence, a bell or a vertical tab of theirs reaches
// the terminal as question marks, the code page's letters as letters.
TEST(NextStart, TheHumanFormShowsNoControlOfTheFile) {
  DirectoryDrive drive(Files{{"MSDOS.SYS", "[Options]\r\nBootWin=\x1b[2J\x07\x0b\x7f\x82\r\n"}});
  const RunResult status =
      RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.Setting()}}, {"--status"});
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_NE(status.out.find("\nboot file:   MSDOS.SYS: BootWin=?[2J???\xc3\xa9\n"),
            std::string::npos)
      << status.out;
}

// A Linux name is any bytes: the JSON form stays valid JSON, naming each byte of no character by
// its Latin-1 reading, and the human form shows a question mark for it and for each control.
TEST(NextStart, ADrivePathOfAnyBytesIsValidJsonAndNoControlOnTheTerminal) {
  DirectoryDrive outer(Files{});
  const std::string drive = outer.Setting() + "/c\x9b" "1\x1b[2J\xc3\xa9";
  fs::create_directory(drive);
  std::ofstream(drive + "/MSDOS.SYS", std::ios::binary) << Win95BootFile('1');
  const RunResult json =
      RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive}}, {"--status=json"});
  EXPECT_EQ(json.out, StatusJson("windows95", "MSDOS.SYS", '1', "windows95",
                                 outer.Setting() + "/c\\u009b1\\u001b[2J\xc3\xa9"));
  const RunResult text = RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive}}, {"--status"});
  EXPECT_TRUE(text.out.starts_with("drive C:     " + outer.Setting() + "/c?1?[2J\xc3\xa9\n"))
      << text.out;
}

TEST(NextStart, AnImageInUseIsRefusedAsASwitchRefusesIt) {
  ImageDrive drive(Windows95Side(), false);
  // A qemu-nbd serving it holds its lock, as QEMU does while the machine runs.
  const fs::path socket = fs::path(drive.Setting()).parent_path() / "nbd.sock";
  ASSERT_EQ(Command({"qemu-nbd", "--fork", "-f", "raw", "-k", socket.string(),
                     "--pid-file", socket.string() + ".pid", drive.Setting()}).status,
            0);
  const RunResult status = Status(drive);
  const RunResult run = RunOnDrive(TOLVERIN_BINARY, drive.Setting(), "no,ok").result;
  Command({"sh", "-c", "kill $(cat " + socket.string() + ".pid)"});
  EXPECT_EQ(status.exit_code, 255);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_NE(status.err.find("locked by qemu-nbd"), std::string::npos) << status.err;
  EXPECT_EQ(status.err.substr(status.err.find(" is ")), run.err.substr(run.err.find(" is ")));
}

// Every way a scripted run can end says what its boxes were and how each was answered; -q keeps
// only what went wrong.
TEST(NextStart, ScriptedRunsSayWhatHappened) {
  const std::string question = "tolverin: box \"Restart in MSDOS mode now?\": ";
  const struct {
    const char* what;
    Files files;
    std::string answers;
    std::string quiet;
    int exit_code;
    std::string said;
  } runs[] = {
      {"done", Windows95Side(), "no,ok", "", 0,
       question + "no\ntolverin: box \"MSDOS mode will be active upon next reboot.\": ok\n"},
      {"cancelled", Windows95Side(), "", "", 0, question + "cancel (no answer left)\n"},
      {"no boot file", {}, "no,ok", "", 0, "tolverin: box \"Cannot locate MSDOS.SYS!\": ok\n"},
      {"a binary MSDOS.SYS alone, which the rewrite refuses", {{"MSDOS.SYS", DosMsdos}}, "no", "",
       0, question + "no\ntolverin: box \"Invalid format for MSDOS.*!\": ok (no answer left)\n"},
      {"no restart", Windows95Side(), "yes,ok", "", 0,
       question + "yes\ntolverin: no restart: TOLVERIN_RESTART_COMMAND is not set; set it to a "
                  "command that restarts the machine\ntolverin: box \"MSDOS mode will be active "
                  "upon next reboot.\": ok\n"},
      {"quiet", Windows95Side(), "no,ok", "1", 0, ""},
      {"quiet, no restart", Windows95Side(), "yes", "1", 0,
       "tolverin: no restart: TOLVERIN_RESTART_COMMAND is not set; set it to a command that "
       "restarts the machine\n"},
      {"quiet, an answer with no button", Windows95Side(), "ok", "1", 255,
       "tolverin: TOLVERIN_ANSWERS: answer 1, \"ok\", is no button of the box \"Restart in MSDOS "
       "mode now?\"\n"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    DirectoryDrive drive(r.files);
    const RunResult run = RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.Setting()},
                                                       {"TOLVERIN_ANSWERS", r.answers},
                                                       {"TOLVERIN_QUIET", r.quiet}});
    EXPECT_EQ(run.exit_code, r.exit_code);
    EXPECT_EQ(run.err, r.said);
  }
}

}  // namespace
