// tolverin.exe under Wine against build/tolverin: the same drive C:, the same answers, the same
// bytes, boxes, exit codes and attributes afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/notice_texts.h"

#include "tests/check_offsets.h"
#include "tests/rewrite_cases.h"
#include "tests/run_support.h"
#include "tests/windows/wine_prefix.h"

namespace {

using namespace BoxText;

constexpr uint16_t BOOT_FILE_ATTRIBUTES = 0x27;  // read-only, hidden, system, archive

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and not the test. It has to come before Prefix(), whose constructor throws when
// there is no prefix to copy.
#define SKIP_WITHOUT_WINE()                                  \
  if (const std::string why = WhyNoWine(); !why.empty()) { \
    GTEST_SKIP() << why;                                     \
  }

// One prefix for the whole program: its server stays up between runs.
WinePrefix& Prefix() {
  // Built on first use, after the check for Wine. As a plain global it would be built before main,
  // even where Wine is missing.
  static WinePrefix prefix;
  return prefix;
}

// The Linux build takes the Windows version from its environment, while Wine takes it from the
// prefix's registry through SetVersion. The caller has to give both sides a matching pair.
RunRecord RunLinux(const TempDrive& drive, const std::string& answers, const std::string& winver) {
  return RunOnDrive(TOLVERIN_BINARY, drive, answers, {{"TOLVERIN_WINVER", winver}});
}

// A notice as both hosts word it: each names the host's own path and gives the system's own
// reason, and the Linux host says how to convert on Linux; what stays is what the notice is
// about, in the words both share.
std::string NoticeGist(const std::string& line) {
  const std::string head = R"({"event":"notice","text":")";
  if (line.rfind(head, 0) != 0) return line;
  const std::string text = line.substr(head.size(), line.size() - head.size() - 2);
  if (const size_t lf = text.find(LF_LINE_ENDS); lf != std::string::npos) {
    return "notice: " + text.substr(0, std::min(lf, text.find(" ("))) + LF_LINE_ENDS;
  }
  if (text.rfind(NO_RESTART, 0) == 0) return std::string("notice: ") + NO_RESTART;
  // "STEP PATH (HOST PATH): WHY (DOS error N)" or "STEP PATH: WHY (the write came short)".
  const size_t named = std::min(text.find(" ("), text.find(": "));
  return "notice: " + text.substr(0, named) + " ..." + text.substr(text.rfind(" ("));
}

Lines Gists(const Lines& transcript) {
  Lines gists;
  for (const std::string& line : transcript) gists.push_back(NoticeGist(line));
  return gists;
}

// What both programs left, held to each other: exit code, boxes and notices, the files left and
// their bytes.
void ExpectSameEnd(const RunRecord& linux_run, const TempDrive& linux_drive,
                   const RunRecord& wine_run, const TempDrive& wine_drive) {
  EXPECT_EQ(wine_run.result.exit_code, linux_run.result.exit_code) << wine_run.result.err;
  EXPECT_EQ(Gists(wine_run.transcript), Gists(linux_run.transcript));
  EXPECT_EQ(NamesLeft(wine_drive), linux_drive.Names());
  for (const std::string& name : linux_drive.Names()) {
    if (std::filesystem::is_regular_file(linux_drive.Path() / name)) {
      EXPECT_EQ(wine_drive.Get(name), linux_drive.Get(name)) << name;
    }
  }
}

TEST(WindowsRun, EachKindOfContentIsRewrittenAsOnLinux) {
  SKIP_WITHOUT_WINE();
  Prefix().SetVersion("win95");
  for (const RewriteCase& c : RewriteCases()) {
    SCOPED_TRACE(c.what);
    // Fresh drives for each case, because a run rewrites the boot file.
    TempDrive linux_drive, wine_drive;
    linux_drive.Put("MSDOS.SYS", c.before, BOOT_FILE_ATTRIBUTES);
    wine_drive.Put("MSDOS.SYS", c.before, BOOT_FILE_ATTRIBUTES);
    const RunRecord linux_run = RunLinux(linux_drive, "no,ok", "3.95");
    const RunRecord wine_run = Prefix().Run(wine_drive, "no,ok");
    ExpectSameEnd(linux_run, linux_drive, wine_run, wine_drive);
    EXPECT_EQ(wine_drive.Get("MSDOS.SYS"), c.after);
    // Asks about drive C: of the latest Run, so it must come before the prefix runs on another
    // drive.
    EXPECT_EQ(Prefix().WineAttributes("MSDOS.SYS"), BOOT_FILE_ATTRIBUTES) << "Wine's attrib";
    EXPECT_EQ(LinuxAttributes(wine_drive, "MSDOS.SYS"), BOOT_FILE_ATTRIBUTES)
        << "the Linux build's view of what Wine wrote";
    EXPECT_EQ(LinuxAttributes(linux_drive, "MSDOS.SYS"), BOOT_FILE_ATTRIBUTES);
  }
  // And the other way: what the Linux build wrote, as Wine shows it.
  TempDrive drive;
  drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
  RunLinux(drive, "no,ok", "3.95");
  // This run is there to link the drive as Wine's C:, where WineAttributes looks. The answer
  // "cancel" leaves the boot file as the Linux build wrote it.
  Prefix().Run(drive, "cancel");
  EXPECT_EQ(Prefix().WineAttributes("MSDOS.SYS"), BOOT_FILE_ATTRIBUTES);
}

TEST(WindowsRun, TheWindowsVersionPicksFileAndMode) {
  SKIP_WITHOUT_WINE();
  // A value neither mode has, so that either switch shows.
  static constexpr char Before[] = "[Options]\r\nBootWin=2\r\n";
  static constexpr char ToMsdos[] = "[Options]\r\nBootWin=0\r\n";
  static constexpr char ToWin95[] = "[Options]\r\nBootWin=1\r\n";
  const struct {
    const char* wine_version;
    const char* linux_winver;  // the 16-bit view the Windows host gives it
    const char* switched;
    const std::string& question;
    const char* after;  // the switched file; the other one is left as it was
  } versions[] = {
      {"win95", "3.95", "MSDOS.SYS", MsdosQuestion, ToMsdos},
      {"win98", "3.95", "MSDOS.SYS", MsdosQuestion, ToMsdos},
      {"win31", "3.10", "MSDOS.W40", Win95Question, ToWin95},
      {"winxp", "3.10", "MSDOS.W40", Win95Question, ToWin95},
      {"win10", "3.10", "MSDOS.W40", Win95Question, ToWin95},
  };
  for (const auto& version : versions) {
    SCOPED_TRACE(version.wine_version);
    Prefix().SetVersion(version.wine_version);
    TempDrive linux_drive, wine_drive;
    // Both files are on the drive with the same content, so a switch of the wrong one shows as
    // well as a missing switch.
    for (TempDrive* drive : {&linux_drive, &wine_drive}) {
      drive->Put("MSDOS.SYS", Before, BOOT_FILE_ATTRIBUTES);
      drive->Put("MSDOS.W40", Before, BOOT_FILE_ATTRIBUTES);
    }
    const RunRecord linux_run = RunLinux(linux_drive, "no,ok", version.linux_winver);
    const RunRecord wine_run = Prefix().Run(wine_drive, "no,ok");
    ExpectSameEnd(linux_run, linux_drive, wine_run, wine_drive);
    // Stops the test before transcript[0] is read from an empty list.
    ASSERT_FALSE(wine_run.transcript.empty());
    // The last number is the button Windows reports: 7 for No, and in other tests 6 for Yes and 1
    // for OK.
    EXPECT_EQ(wine_run.transcript[0], BoxLine(version.question, 3, 7));
    for (const char* name : {"MSDOS.SYS", "MSDOS.W40"}) {
      // Under win95 MSDOS.SYS goes from BootWin=2 to 0 and MSDOS.W40 keeps its 2; under win31
      // MSDOS.W40 goes to 1 and MSDOS.SYS keeps its 2. The std::string makes this a comparison of
      // text, not of pointers.
      EXPECT_EQ(wine_drive.Get(name), name == std::string(version.switched) ? version.after : Before)
          << name;
    }
  }
  // The prefix is shared, and the test of the read-only drive sets no version itself yet expects
  // the question asked under win95.
  Prefix().SetVersion("win95");
}

// A drive C: on a read-only file system: root mounts one, else the row is left out.
bool MountReadOnly(const TempDrive& drive) {
  if (geteuid() != 0) return false;
  const std::string path = drive.Path().string();
  // Mounted writable at first, since the caller still has to put files on it. MS_RDONLY follows in
  // a remount.
  if (mount("tolverin-ro", path.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
  return true;
}

TEST(WindowsRun, OrdinaryAndFailureStopsGiveTheSameBoxReportAndOffset) {
  SKIP_WITHOUT_WINE();
  Prefix().SetVersion("win95");
  const struct {
    const char* what;
    void (*prepare)(TempDrive&);
    std::string answers;
    Lines transcript;  // what both programs show
    int exit_code;
  } stops[] = {
      {"boot file missing", [](TempDrive&) {}, "ok", {BoxLine(MsdosSysMissing, 0, 1)}, 0},
      {"boot file missing, an answer for the question kept", [](TempDrive&) {}, "no",
       {BoxLine(MsdosSysMissing, 0, 1)}, 0},
      {"invalid format: LF line ends",
       [](TempDrive& d) { d.Put("MSDOS.SYS", "[Options]\nBootWin=1\n", BOOT_FILE_ATTRIBUTES); },
       "no,ok", {BoxLine(MsdosQuestion, 3, 7), BoxLine(InvalidFormat, 0, 1)}, 0},
      {"boot file a directory: the first open fails",
       [](TempDrive& d) { std::filesystem::create_directory(d.Path() / "MSDOS.SYS"); }, "no,ok",
       {BoxLine(MsdosQuestion, 3, 7), ReportLine(5, PinnedOffset("OpenBootForScan"))}, 5},
      {"temporary file cannot be created",
       [](TempDrive& d) {
         d.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
         std::filesystem::create_directory(d.Path() / TempName);
       },
       "no,ok", {BoxLine(MsdosQuestion, 3, 7), ReportLine(5, PinnedOffset("CreateTemp"))}, 5},
      // DOS refuses to create over a read-only file at the create, not once it is written.
      {"temporary file read-only",
       [](TempDrive& d) {
         d.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
         d.Put(TempName, "left\r\n", 0x21);
       },
       "no,ok", {BoxLine(MsdosQuestion, 3, 7), ReportLine(5, PinnedOffset("CreateTemp"))}, 5},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.what);
    TempDrive linux_drive, wine_drive;
    stop.prepare(linux_drive);
    stop.prepare(wine_drive);
    const RunRecord linux_run = RunLinux(linux_drive, stop.answers, "3.95");
    const RunRecord wine_run = Prefix().Run(wine_drive, stop.answers);
    ExpectSameEnd(linux_run, linux_drive, wine_run, wine_drive);
    EXPECT_EQ(WithoutNotices(wine_run.transcript), stop.transcript);
    EXPECT_EQ(wine_run.result.exit_code, stop.exit_code) << wine_run.result.err;
  }
}

TEST(WindowsRun, ADriveThatCannotBeWrittenStopsAtTheTemporaryFile) {
  SKIP_WITHOUT_WINE();
  TempDrive linux_drive, wine_drive;
  if (!MountReadOnly(linux_drive) || !MountReadOnly(wine_drive)) {
    GTEST_SKIP() << "needs root to mount a read-only file system as drive C:";
  }
  for (TempDrive* drive : {&linux_drive, &wine_drive}) {
    drive->Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
    std::filesystem::create_directory(drive->Path() / "users");
  }
  // Wine links its windows directory into the drive before the drive is made read-only.
  Prefix().Run(wine_drive, "cancel");
  for (TempDrive* drive : {&linux_drive, &wine_drive}) {
    const std::string path = drive->Path().string();
    ASSERT_EQ(mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  const RunRecord linux_run = RunLinux(linux_drive, "no,ok", "3.95");
  const RunRecord wine_run = Prefix().Run(wine_drive, "no,ok");
  EXPECT_EQ(WithoutNotices(wine_run.transcript),
            (Lines{BoxLine(MsdosQuestion, 3, 7), ReportLine(5, PinnedOffset("CreateTemp"))}));
  EXPECT_EQ(Gists(wine_run.transcript), Gists(linux_run.transcript));
  EXPECT_EQ(wine_run.result.exit_code, 5) << wine_run.result.err;
  EXPECT_EQ(linux_run.result.exit_code, 5);
  EXPECT_EQ(wine_drive.Get("MSDOS.SYS"), TypicalBootFile);
  for (TempDrive* drive : {&linux_drive, &wine_drive}) {
    umount2(drive->Path().c_str(), MNT_DETACH);
  }
}

TEST(WindowsRun, ScriptsAreReadAsOnLinux) {
  SKIP_WITHOUT_WINE();
  Prefix().SetVersion("win95");
  const std::string refused = "tolverin: TOLVERIN_ANSWERS: cannot read ";
  const struct {
    const char* what;
    std::string answers;
    std::string err;  // the line both print, if any
  } scripts[] = {
      {"a word that is no answer", "no,maybe", refused + "\"maybe\""},
      {"an answer's word with more after it", "yesplease", refused + "\"yesplease\""},
      {"blank: a script with no answers", " \t ", ""},
      {"1,199 characters", "no," + std::string(1194, ' ') + "ok", ""},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.what);
    TempDrive linux_drive, wine_drive;
    linux_drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
    wine_drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
    const RunRecord linux_run = RunLinux(linux_drive, script.answers, "3.95");
    const RunRecord wine_run = Prefix().Run(wine_drive, script.answers);
    ExpectSameEnd(linux_run, linux_drive, wine_run, wine_drive);
    if (!script.err.empty()) {
      EXPECT_EQ(wine_run.result.exit_code, 255);
      EXPECT_NE(wine_run.result.err.find(script.err), std::string::npos) << wine_run.result.err;
      EXPECT_NE(linux_run.result.err.find(script.err), std::string::npos) << linux_run.result.err;
    }
  }
}

// A setting Windows cannot take whole refuses the start: it is never cut, nor dropped.
TEST(WindowsRun, ASettingTooLongForWindowsRefusesTheStart) {
  SKIP_WITHOUT_WINE();
  Prefix().SetVersion("win95");
  TempDrive logs;
  std::filesystem::path deep = logs.Path();
  for (int i = 0; i < 6; ++i) deep /= std::string(200, 'd');
  std::filesystem::create_directories(deep);
  const struct {
    const char* what;
    std::map<std::string, std::string> settings;
    std::string err;
  } settings[] = {
      {"a transcript path of 1,200 characters",
       {{"TOLVERIN_TRANSCRIPT", "Z:" + (deep / "transcript").string()}},
       "tolverin: TOLVERIN_TRANSCRIPT: cannot open \"Z:" + logs.Path().string()},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.what);
    TempDrive drive;
    drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
    const RunRecord run = Prefix().Run(drive, "no,ok", setting.settings);
    EXPECT_EQ(run.result.exit_code, 255);
    EXPECT_NE(run.result.err.find(setting.err), std::string::npos) << run.result.err;
    EXPECT_EQ(drive.Get("MSDOS.SYS"), TypicalBootFile);
    EXPECT_FALSE(std::filesystem::exists(deep / "transcript"));
  }
}

std::string Z(const std::string& path) { return "Z:" + path; }

WineCommand Running(std::vector<std::string> program) {
  WineCommand command;
  command.program = std::move(program);
  return command;
}

// Windows 95, 98 and ME replace the file in two steps: delete, then rename. The copy built to
// play Windows 95 finds no MoveFileExA, as Windows 95 itself.
TEST(WindowsRun, TheDeleteAndRenameReplacementWritesWhatLinuxWritesUnderTheNameFound) {
  SKIP_WITHOUT_WINE();
  const std::vector<RewriteCase> cases = RewriteCases();
  for (const char* version : {"win95", "win98"}) {
    Prefix().SetVersion(version);
    for (const RewriteCase& c : cases) {
      if (c.what != cases.front().what && std::string(c.what).find("inserted") == std::string::npos) {
        continue;  // the typical file, and those that get a key line
      }
      SCOPED_TRACE(std::string(version) + ": " + c.what);
      TempDrive linux_drive, wine_drive;
      linux_drive.Put("MSDOS.SYS", c.before, BOOT_FILE_ATTRIBUTES);
      wine_drive.Put("MSDOS.SYS", c.before, BOOT_FILE_ATTRIBUTES);
      const RunRecord linux_run = RunLinux(linux_drive, "no,ok", "3.95");
      const RunRecord wine_run =
          Prefix().Run(wine_drive, "no,ok", {}, Running({TOLVERIN_EXE_AS_95}));
      // The same names: MSDOS.SYS as it was spelled, never the program's msdos.sys.
      ExpectSameEnd(linux_run, linux_drive, wine_run, wine_drive);
      EXPECT_EQ(wine_drive.Get("MSDOS.SYS"), c.after);
      EXPECT_EQ(LinuxAttributes(wine_drive, "MSDOS.SYS"), BOOT_FILE_ATTRIBUTES);
    }
  }
  Prefix().SetVersion("win95");
}

std::string StagingFileOf(const TempDrive& drive) {
  for (const std::string& name : NamesLeft(drive)) {
    if (name.rfind("~TOLV", 0) == 0) return name;
  }
  return "";
}

// Another program holds the boot file open while the run replaces it. Where the old file cannot
// go, it stands, and no staging file is left; where it goes (deleted while held, so that its
// name stays until the holder lets go) and the rename then fails, the new contents stay in the
// staging file, which the failure line names.
TEST(WindowsRun, AReplacementThatFailsLosesNeitherTheOldContentsNorTheNew) {
  SKIP_WITHOUT_WINE();
  static constexpr char Before[] = "[Options]\r\nBootWin=1\r\n";
  const struct {
    const char* what;
    const char* version;
    const char* exe;
    const char* name;
    const char* share;
    const char* after;  // the boot file's contents, or null when it is gone
  } holds[] = {
      {"NT: MoveFileEx refused", "winxp", TOLVERIN_EXE, "MSDOS.W40", "share", Before},
      {"95: the delete refused", "win95", TOLVERIN_EXE_AS_95, "MSDOS.SYS", "share", Before},
      {"95: deleted, the rename refused", "win95", TOLVERIN_EXE_AS_95, "MSDOS.SYS",
       "share-delete", nullptr},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.what);
    Prefix().SetVersion(hold.version);
    TempDrive drive;
    drive.Put(hold.name, Before, BOOT_FILE_ATTRIBUTES);
    const RunRecord run = Prefix().Run(
        drive, "no,ok", {},
        Running({WINE_HELPER, "hold", std::string("C:\\") + hold.name, hold.share, Z(hold.exe)}));
    EXPECT_EQ(run.result.exit_code, 5) << run.result.err;
    const std::string closing = std::string("tolverin: closing c:\\") +
                                (hold.name == std::string("MSDOS.SYS") ? "msdos.sys" : "msdos.w40");
    EXPECT_NE(run.result.err.find(closing), std::string::npos) << run.result.err;
    const std::string staging = StagingFileOf(drive);
    if (hold.after) {
      EXPECT_EQ(drive.Get(hold.name), hold.after);
      EXPECT_EQ(staging, "") << "a staging file was left";
      continue;
    }
    EXPECT_FALSE(drive.Has(hold.name));
    ASSERT_NE(staging, "") << "the new contents are lost";
    EXPECT_EQ(drive.Get(staging), "[Options]\r\nBootWin=0\r\n");
    EXPECT_NE(run.result.err.find("its new contents are in c:\\" + staging +
                                  ": rename that to MSDOS.SYS"),
              std::string::npos)
        << run.result.err;
    ASSERT_FALSE(run.transcript.empty());
    EXPECT_NE(run.transcript.back().find("its new contents are in"), std::string::npos);
  }
  Prefix().SetVersion("win95");
}

// The system calls Wine makes for the replacement, as strace sees them: each path with its file.
std::string Traced(const std::string& log_path) {
  std::ifstream log(log_path);
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

// A boot file of 128 bytes once switched: the last write of its copy back is one of nothing,
// which ends the file there.
TEST(WindowsRun, TheNewFileIsEndedAndFlushedBeforeItIsRenamedIntoPlace) {
  SKIP_WITHOUT_WINE();
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const std::string before = "[Options]\r\nBootWin=1\r\n" + std::string(104, ';') + "\r\n";
  ASSERT_EQ(before.size(), 128u);
  for (const char* exe : {TOLVERIN_EXE, TOLVERIN_EXE_AS_95}) {
    SCOPED_TRACE(exe);
    WinePrefix own;  // its server started under strace
    own.SetVersion("win95");
    own.Run(TempDrive(), "cancel");  // Wine's first start in the prefix, untraced
    own.EndsWithin(30);
    TempDrive drive, logs;
    drive.Put("MSDOS.SYS", before, BOOT_FILE_ATTRIBUTES);
    const std::string log = (logs.Path() / "strace").string();
    const RunRecord run = own.Run(
        drive, "no,ok", {},
        {.program = {exe},
         .before = {"/usr/bin/strace", "-f", "-qq", "-y", "-o", log, "-e",
                    "trace=ftruncate,ftruncate64,fsync,fdatasync,rename,renameat,renameat2"}});
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(drive.Get("MSDOS.SYS"), SwitchedToMsdos(before));
    // "ftruncate64(13</c/~TOLV06.$$$>, 128)", "fsync(13</c/~TOLV06.$$$>)", then
    // "rename("/c/~TOLV06.$$$", "/c/MSDOS.SYS")".
    const std::string trace = Traced(log);
    const size_t ended = trace.find(".$$$>, 128)");
    const size_t flushed = trace.find("fsync(", ended);
    const size_t renamed = trace.find("rename(");
    ASSERT_NE(ended, std::string::npos) << "no ftruncate at 128 bytes:\n" << trace;
    ASSERT_NE(flushed, std::string::npos) << "no fsync after it:\n" << trace;
    ASSERT_NE(renamed, std::string::npos) << trace;
    const std::string rename_line = trace.substr(renamed, trace.find('\n', renamed) - renamed);
    EXPECT_LT(flushed, renamed) << trace;
    EXPECT_NE(trace.substr(flushed, renamed - flushed).find("/~TOLV"), std::string::npos) << trace;
    EXPECT_NE(rename_line.find("/~TOLV"), std::string::npos) << rename_line;
    EXPECT_NE(rename_line.find("/MSDOS.SYS\")"), std::string::npos)
        << "renamed to another spelling: " << rename_line;
  }
}

// As an ordinary user, who may not set Wine's attribute on a read-only file: hidden and system
// go on before read-only.
TEST(WindowsRun, AttributesAreSetAsAnOrdinaryUser) {
  SKIP_WITHOUT_WINE();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run Wine as nobody";
  WinePrefix own;
  own.HandTo("nobody");
  own.SetVersion("win95");
  for (const char* exe : {TOLVERIN_EXE, TOLVERIN_EXE_AS_95}) {
    SCOPED_TRACE(exe);
    // Run from a copy in the prefix: the tree may be in a home that user cannot enter.
    const std::filesystem::path copy = own.Path() / std::filesystem::path(exe).filename();
    std::filesystem::copy_file(exe, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    TempDrive drive;
    drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
    const RunRecord run = own.Run(drive, "no,ok", {}, Running({copy.string()}));
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(drive.Get("MSDOS.SYS"), SwitchedToMsdos(TypicalBootFile));
    EXPECT_EQ(own.WineAttributes("MSDOS.SYS"), BOOT_FILE_ATTRIBUTES);
    EXPECT_EQ(LinuxAttributes(drive, "MSDOS.SYS"), BOOT_FILE_ATTRIBUTES);
  }
}

// ExitWindowsEx under Wine ends every process of the prefix: the restart is carried out.
TEST(WindowsRun, YesRestartsWindowsAndEndsThePrefixsProcesses) {
  SKIP_WITHOUT_WINE();
  WinePrefix own;  // the restart ends its server, not the shared one
  own.SetVersion("win95");
  TempDrive drive;
  drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
  const RunRecord run = own.Run(drive, "yes");
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  // One answer is enough: after Yes the restart follows with no further box.
  EXPECT_EQ(run.transcript, (Lines{BoxLine(MsdosQuestion, 3, 6), RestartLine("restarted")}));
  EXPECT_EQ(drive.Get("MSDOS.SYS"), SwitchedToMsdos(TypicalBootFile));
  // The program's exit does not mean the rest has ended, so this waits up to 30 seconds for the
  // prefix's server.
  EXPECT_TRUE(own.EndsWithin(30)) << "the prefix's processes still run";
}

// Wine's ExitWindowsEx starts wineboot.exe: "--end-session" alone for a restart, "--shutdown"
// added for a log-off or a shutdown. In its place the helper notes how it was started, and its
// token, duplicated from the task's: on NT the task enables the shutdown privilege first.
TEST(WindowsRun, YesAsksForARestartWithTheShutdownPrivilegeOnNt) {
  SKIP_WITHOUT_WINE();
  const struct {
    const char* version;
    const char* name;
    const char* question;
    const char* privilege;
  } versions[] = {
      {"win95", "MSDOS.SYS", "Restart in MSDOS mode now?", "disabled"},
      {"winxp", "MSDOS.W40", "Restart in Win'95 mode now?", "enabled"},
  };
  for (const auto& version : versions) {
    SCOPED_TRACE(version.version);
    WinePrefix own;
    own.SetVersion(version.version);
    own.PutWineboot(WINE_HELPER);
    TempDrive drive, logs;
    drive.Put(version.name, TypicalBootFile, BOOT_FILE_ATTRIBUTES);
    const std::string record = (logs.Path() / "wineboot").string();
    const RunRecord run = own.Run(drive, "yes", {{"WINE_HELPER_RECORD", Z(record)}});
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.transcript, (Lines{BoxLine(version.question, 3, 6), RestartLine("restarted")}));
    EXPECT_TRUE(own.EndsWithin(30));
    const std::string started = Traced(record);
    EXPECT_NE(started.find("wineboot.exe --end-session\nshutdown privilege " +
                           std::string(version.privilege) + "\n"),
              std::string::npos)
        << started;
  }
}

// Where Windows refuses the restart, the run goes on to the closing notice, as on Linux without
// a restart command, and says why.
TEST(WindowsRun, ARefusedRestartIsToldAndTheClosingNoticeFollows) {
  SKIP_WITHOUT_WINE();
  WinePrefix own;
  own.SetVersion("win95");
  own.PutWineboot("");
  TempDrive linux_drive, wine_drive;
  linux_drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
  wine_drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
  const RunRecord linux_run = RunLinux(linux_drive, "yes,ok", "3.95");
  const RunRecord wine_run = own.Run(wine_drive, "yes,ok");
  ExpectSameEnd(linux_run, linux_drive, wine_run, wine_drive);
  EXPECT_EQ(WithoutNotices(wine_run.transcript),
            (Lines{BoxLine(MsdosQuestion, 3, 6), RestartLine("refused"), BoxLine(MsdosNotice, 0, 1)}));
  EXPECT_NE(wine_run.result.err.find("tolverin: no restart: Windows refused it: "),
            std::string::npos)
      << wine_run.result.err;
}

}  // namespace
