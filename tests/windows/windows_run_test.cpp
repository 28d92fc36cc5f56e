// tolverin.exe under Wine against build/tolverin: the same drive C:, the same answers, the same
// bytes, boxes, exit codes and attributes afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// What both programs left, held to each other: exit code, boxes, the files left and their bytes.
void ExpectSameEnd(const RunRecord& linux_run, const TempDrive& linux_drive,
                   const RunRecord& wine_run, const TempDrive& wine_drive) {
  EXPECT_EQ(wine_run.result.exit_code, linux_run.result.exit_code) << wine_run.result.err;
  // The Linux host's notices say why on Linux; the boxes and restarts are the program's.
  EXPECT_EQ(wine_run.transcript, WithoutNotices(linux_run.transcript));
  // Only the Wine side is filtered, since Wine leaves directories of its own on the drive.
  EXPECT_EQ(NamesLeft(wine_drive), linux_drive.Names());
  for (const std::string& name : linux_drive.Names()) {
    // Some cases put a directory where a file belongs. It counts as a name but has no bytes to
    // compare.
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
    // Run once for each drive, so that both programs start from the same state. The lambdas
    // capture nothing, which lets them convert to a plain function pointer.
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
         // The boot file is in order here, so the run gets past its first open. A directory
         // already holds the temporary name, and creating the file fails with 5.
         d.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
         std::filesystem::create_directory(d.Path() / TempName);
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
    // Only Wine's transcript is held to the table; ExpectSameEnd has already held it to the Linux
    // one.
    EXPECT_EQ(wine_run.transcript, stop.transcript);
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
    // Wine wants this directory on its C:, and it can no longer be made once the drive is
    // read-only.
    std::filesystem::create_directory(drive->Path() / "users");
  }
  // Wine links its windows directory into the drive before the drive is made read-only.
  Prefix().Run(wine_drive, "cancel");
  for (TempDrive* drive : {&linux_drive, &wine_drive}) {
    const std::string path = drive->Path().string();
    // Changes the flags of the existing mount and keeps its files, so source and type are not
    // needed. An ASSERT, because on a drive still writable the runs below would not stop at the
    // temporary file.
    ASSERT_EQ(mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  const RunRecord linux_run = RunLinux(linux_drive, "no,ok", "3.95");
  const RunRecord wine_run = Prefix().Run(wine_drive, "no,ok");
  EXPECT_EQ(wine_run.transcript,
            (Lines{BoxLine(MsdosQuestion, 3, 7), ReportLine(5, PinnedOffset("CreateTemp"))}));
  // ExpectSameEnd does not fit here: it drops "users" from Wine's names but not from the Linux
  // drive's, where this test made one too.
  EXPECT_EQ(wine_run.transcript, WithoutNotices(linux_run.transcript));
  EXPECT_EQ(wine_run.result.exit_code, 5) << wine_run.result.err;
  EXPECT_EQ(linux_run.result.exit_code, 5);
  EXPECT_EQ(wine_drive.Get("MSDOS.SYS"), TypicalBootFile);
  for (TempDrive* drive : {&linux_drive, &wine_drive}) {
    // The shared prefix's server is still up and may hold the drive, which would make a plain
    // unmount fail as busy. It has to be gone before the TempDrive removes its directory.
    umount2(drive->Path().c_str(), MNT_DETACH);
  }
}

TEST(WindowsRun, AnAnswerThatCannotBeReadRefusesTheStartAsOnLinux) {
  SKIP_WITHOUT_WINE();
  Prefix().SetVersion("win95");
  TempDrive linux_drive, wine_drive;
  linux_drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
  wine_drive.Put("MSDOS.SYS", TypicalBootFile, BOOT_FILE_ATTRIBUTES);
  const RunRecord linux_run = RunLinux(linux_drive, "no,maybe", "3.95");
  const RunRecord wine_run = Prefix().Run(wine_drive, "no,maybe");
  EXPECT_EQ(wine_run.result.exit_code, 255);
  EXPECT_EQ(linux_run.result.exit_code, 255);
  const std::string line = "tolverin: TOLVERIN_ANSWERS: cannot read \"maybe\"";
  EXPECT_NE(wine_run.result.err.find(line), std::string::npos) << wine_run.result.err;
  EXPECT_NE(linux_run.result.err.find(line), std::string::npos) << linux_run.result.err;
  EXPECT_EQ(wine_drive.Get("MSDOS.SYS"), TypicalBootFile);
  // The answers are checked as a whole before the first box: the readable "no" in front of "maybe"
  // is not used, no question appears and the boot file stays untouched.
  EXPECT_EQ(wine_run.transcript, Lines{});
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

}  // namespace
