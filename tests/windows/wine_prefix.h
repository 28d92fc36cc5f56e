// tolverin.exe run under Wine, in a copy of the prefix made once for the test run, with a
// temporary directory as its drive C:.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/run_support.h"

// Why the Wine runs cannot be made here, or empty when they can.
std::string WhyNoWine();

// What wine is asked to run, and what runs wine.
struct WineCommand {
  std::vector<std::string> program = {TOLVERIN_EXE};  // the Windows program and its arguments
  std::vector<std::string> before;  // a Linux program and its arguments, wine's one (strace)
};

class WinePrefix {
 public:
  WinePrefix();  // a copy of the prefix made for the run, its Windows version win95
  ~WinePrefix();
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  // The Windows version Wine gives programs: win95, win98, win31, winxp, win10.
  void SetVersion(const std::string& version);
  // Runs tolverin.exe with drive as its C: (the prefix's windows directory linked into it), the
  // answers given and a transcript.
  RunRecord Run(const TempDrive& drive, const std::string& answers,
                std::map<std::string, std::string> settings = {},
                const WineCommand& command = {});
  // From now on the prefix and its runs are the user's, an ordinary one (nobody, say); so is
  // drive when it is run on.
  void HandTo(const std::string& user);
  // The program Wine's ExitWindowsEx starts, C:\windows\system32\wineboot.exe, in place of
  // Wine's own: this one, or none when empty.
  void PutWineboot(const std::string& exe);
  // The attributes Wine's own attrib shows for c:\NAME: the letters R, A, S, H as bits.
  uint16_t WineAttributes(const std::string& name);
  // Waits up to the limit for every process of the prefix to end; whether they did.
  bool EndsWithin(int seconds);

  std::map<std::string, std::string> Environment() const;
  const std::filesystem::path& Path() const { return root_; }

 private:
  void UseDrive(const TempDrive& drive);
  // The shell command's exit status, run as the prefix's user.
  int Shell(const std::map<std::string, std::string>& environment,
            const std::string& command) const;
  // The command line that runs the program as the prefix's user.
  std::vector<std::string> AsUser(std::vector<std::string> command) const;

  std::filesystem::path root_;
  std::string user_;  // empty: the tests' own
  unsigned group_ = 0;  // the user's group
  bool wineboot_native_ = false;
};

// The names a run left on drive C:, without the two Wine keeps there (windows, users).
std::vector<std::string> NamesLeft(const TempDrive& drive);

// The attributes of c:\NAME as the Linux build's DOS file services read them.
uint16_t LinuxAttributes(const TempDrive& drive, const std::string& name);
