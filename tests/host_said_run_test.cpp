// What whole runs of build/tolverin say on standard error where a box alone would leave the user
// guessing: which step failed on which file and why, LF line ends, a restart not made, a drive C:
// that cannot be, no way to show a box.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/process.h"
#include "tests/run_support.h"

namespace {

namespace fs = std::filesystem;

// One run and all it should leave behind. The expected text is a function because the path of
// drive C: is known only once the temporary drive exists.
struct SaidCase {
  const char* what;
  std::function<void(TempDrive&)> make;   // drive C: as the run finds it
  // A value that begins with "@" has that sign replaced by the drive's path before the run.
  std::map<std::string, std::string> settings;
  int exit_code;
  std::function<std::string(const std::string& drive)> said;  // standard error, whole
};

// Gives the exact form of a message, prefix and final line feed included, so a comparison with it
// also proves that nothing else was written.
std::string Line(const std::string& text) { return "tolverin: " + text + "\n"; }

void PutBootFile(TempDrive& drive) { drive.Put("MSDOS.SYS", TypicalBootFile, 0x27); }

// Exit codes and messages are checked together because they do not go in step: a refused restart
// or LF line ends are reported though the run ends with 0, a file that cannot be opened or created
// gives 5, and an impossible drive C: gives 255.
TEST(SaidWhy, EachRunThatFailsOrDoesNotRestartSaysWhyInOneLine) {
  // Kept outside the table because the lambda of the LF case refers to it; it must live until the
  // loop below has called that lambda.
  const std::string lf_fix =
      " has LF line ends where DOS wants CR LF, so its lines are not seen: convert it with "
      "unix2dos (package dos2unix), then run again";
  const SaidCase cases[] = {
      {"a switch says nothing", PutBootFile, {{"TOLVERIN_ANSWERS", "no"}}, 0,
       [](const std::string&) { return std::string(); }},
      {"the boot file a directory",
       [](TempDrive& drive) { fs::create_directory(drive.Path() / "MSDOS.SYS"); },
       {{"TOLVERIN_ANSWERS", "no"}}, 5,
       [](const std::string& c) {
         // The message gives the DOS name first and then the Linux path in brackets, so the user
         // can find the file on the real disk.
         return Line("opening c:\\msdos.sys (" + c +
                     "/MSDOS.SYS): it is a directory (DOS error 5)");
       }},
      {"the temporary file a directory",
       [](TempDrive& drive) {
         // The boot file has to be good here, or the run would already fail at opening it and
         // never come to create the temporary file.
         PutBootFile(drive);
         fs::create_directory(drive.Path() / TempName);
       },
       {{"TOLVERIN_ANSWERS", "no"}}, 5,
       [](const std::string& c) {
         return Line("creating c:\\$$temp$$.$$$ (" + c + "/" + TempName +
                     "): it is a directory (DOS error 5)");
       }},
      {"LF line ends",
       [](TempDrive& drive) { drive.Put("MSDOS.SYS", ";boot file\n[Paths]\nBootWin=1\n", 0x27); },
       {{"TOLVERIN_ANSWERS", "no"}}, 0,
       [&](const std::string& c) { return Line("c:\\msdos.sys (" + c + "/MSDOS.SYS)" + lf_fix); }},
      {"CR LF line ends but no header",
       [](TempDrive& drive) { drive.Put("MSDOS.SYS", ";boot file\r\n[Paths]\r\n", 0x27); },
       {{"TOLVERIN_ANSWERS", "no"}}, 0, [](const std::string&) { return std::string(); }},
      {"no restart command", PutBootFile, {{"TOLVERIN_ANSWERS", "yes"}}, 0,
       [](const std::string&) {
         // The question was answered with yes, so a restart was wanted. Without a command none can
         // be made, which is reported but leaves the exit code at 0.
         return Line("no restart: TOLVERIN_RESTART_COMMAND is not set; set it to a command that "
                     "restarts the machine");
       }},
      {"a restart command that fails", PutBootFile,
       {{"TOLVERIN_ANSWERS", "yes"}, {"TOLVERIN_RESTART_COMMAND", "exit 3"}}, 0,
       [](const std::string&) {
         // The 3 is the command's own status and appears only in the message; the run itself still
         // ends with 0.
         return Line(
             "TOLVERIN_RESTART_COMMAND exited with status 3: the restart counts as refused");
       }},
      {"a restart command killed", PutBootFile,
       {{"TOLVERIN_ANSWERS", "yes"}, {"TOLVERIN_RESTART_COMMAND", "kill -9 $$"}}, 0,
       [](const std::string&) {
         // In the command, $$ is the shell's own process number, so the shell kills itself and
         // ends by a signal with no exit status to report. The message has its own wording for
         // that.
         return Line(
             "TOLVERIN_RESTART_COMMAND was ended by signal 9: the restart counts as refused");
       }},
      {"drive C: missing", PutBootFile, {{"TOLVERIN_DRIVE_C", "@/none"}}, 255,
       [](const std::string& c) {
         return Line("TOLVERIN_DRIVE_C: \"" + c + "/none\" does not exist");
       }},
      {"drive C: empty", PutBootFile, {{"TOLVERIN_DRIVE_C", ""}}, 255,
       [](const std::string&) {
         // An empty value is not the same as an unset one: only unset means the current directory,
         // so the message offers both ways out.
         return Line("TOLVERIN_DRIVE_C is empty: unset it for the current directory, or name drive "
                     "C:'s directory or image");
       }},
      {"drive C: a read-only image",
       [](TempDrive& drive) {
         // The image is empty as well as read-only. The expected message speaks only of the
         // read-only file, so write access is checked before the size.
         drive.Put("c.img", "");
         fs::permissions(drive.Path() / "c.img", fs::perms::owner_read);
       },
       {{"TOLVERIN_DRIVE_C", "@/c.img"}}, 255,
       [](const std::string& c) {
         return Line("drive C: \"" + c + "/c.img\" is read-only: make it writable (chmod u+w " +
                     c + "/c.img), then run again");
       }},
      {"drive C: the boot file", PutBootFile, {{"TOLVERIN_DRIVE_C", "@/MSDOS.SYS"}}, 255,
       [](const std::string& c) {
         // Naming the boot file is an easy slip, so it gets its own advice and is not treated as a
         // disk image.
         return Line("TOLVERIN_DRIVE_C: \"" + c +
                     "/MSDOS.SYS\" is the boot file itself: name the directory that holds it");
       }},
  };
  for (const SaidCase& run : cases) {
    SCOPED_TRACE(run.what);
    TempDrive drive;
    run.make(drive);
    // The table is const and the path differs from run to run, so the "@" values are filled in on
    // a copy: "@/c.img" becomes the drive's path followed by /c.img.
    std::map<std::string, std::string> settings = run.settings;
    for (auto& [name, value] : settings) {
      if (value.starts_with("@")) value = drive.Setting() + value.substr(1);
    }
    const RunRecord record = RunOnDrive(TOLVERIN_BINARY, drive, "", settings);
    EXPECT_EQ(record.result.exit_code, run.exit_code);
    const std::string said = run.said(drive.Setting());
    EXPECT_EQ(record.result.err, said);
    // A task that ran tells its transcript the same, as the one notice.
    const size_t notices = record.transcript.size() - WithoutNotices(record.transcript).size();
    // A run that ends with 255 never got as far as a task, so it has no notice even though it
    // wrote a line. A failed restart command ends with 0 and a message, which makes one; a silent
    // run makes none.
    EXPECT_EQ(notices, run.exit_code != 255 && !said.empty() ? 1u : 0u);
  }
}

// A write the file size limit cuts short: exit 101, and the line says which file and why.
TEST(SaidWhy, AShortWriteNamesTheFileAndTheReason) {
  // The limit has to be set from outside the program, which is the work of prlimit; where it is
  // missing there is nothing to test.
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is missing";
  TempDrive drive;
  // The 600 semicolons alone make the text longer than the 300 bytes allowed below. The file is
  // put in place by the test itself, which has no such limit.
  drive.Put("MSDOS.SYS", TypicalBootFile + std::string(600, ';') + "\r\n", 0x27);
  const RunResult run =
      RunProcess("/usr/bin/prlimit",
                 {{"TOLVERIN_DRIVE_C", drive.Setting()}, {"TOLVERIN_ANSWERS", "no"}},
                 {"--fsize=300", TOLVERIN_BINARY});
  // The write that fails is the one to the temporary file, so that name, and not MSDOS.SYS, must
  // stand in the message.
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.err, Line("writing c:\\$$temp$$.$$$ (" + drive.Setting() + "/" + TempName +
                          "): File too large (the write came short)"));
}

// No box can be shown: the line names the TERM found and what to do.
TEST(SaidWhy, NoWayToShowABoxNamesTermAndTheWayOut) {
  TempDrive drive;
  PutBootFile(drive);
  // The program is started through env so that TERM changes for it alone. With TERM=dumb the
  // terminal is of no use whether or not /dev/tty can be opened, so the result is the same with
  // and without a terminal.
  const RunResult run = RunProcess(
      "/usr/bin/env", {{"TOLVERIN_DRIVE_C", drive.Setting()}, {"TOLVERIN_UI", "terminal"}},
      {"TERM=dumb", TOLVERIN_BINARY});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.err, Line("no message box can be shown: /dev/tty cannot be opened or TERM=\"dumb\" "
                          "names no usable terminal: give the answers with --answers "
                          "(TOLVERIN_ANSWERS), or run where a box can be shown and choose it with "
                          "--ui"));
}

// A drive C: this user may not reach, or may not open: said so, as any user but root.
TEST(SaidWhy, ADriveCOutOfReachSaysSo) {
  // Permission bits do not hold root back, so the closed directories below would still open.
  if (geteuid() == 0) GTEST_SKIP() << "root reaches every directory";
  // Drive C: lies one level down so that either level can be closed: a closed outer directory
  // makes it unreachable, while a closed C: is found but cannot be opened.
  TempDrive outer;
  const std::string c = outer.Setting() + "/c";
  fs::create_directory(c);
  const struct {
    const char* closed;
    std::string said;
  } cases[] = {
      {"outer", "TOLVERIN_DRIVE_C: \"" + c + "\" cannot be reached: Permission denied"},
      {"c", "drive C: \"" + c + "\" cannot be opened: Permission denied: run as a user who may "
            "read and write it"},
  };
  for (const auto& run_case : cases) {
    // One side is made a std::string so that the texts are compared and not two pointers.
    const std::string closed = run_case.closed == std::string("c") ? c : outer.Setting();
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    const RunResult run =
        RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", c}, {"TOLVERIN_ANSWERS", "no"}});
    // Opened again before any check. The next case changes the mode of C:, which needs a way
    // through the outer directory.
    chmod(closed.c_str(), 0700);
    EXPECT_EQ(run.exit_code, 255) << run_case.closed;
    EXPECT_EQ(run.err, Line(run_case.said)) << run_case.closed;
  }
}

}  // namespace
