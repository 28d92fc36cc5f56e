// tolverin.exe run under Wine, in a copy of the prefix made once for the test run, with a
// temporary directory as its drive C:.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tests/drive.h"
#include "tests/run_support.h"

// Why the Wine runs cannot be made here, or empty when they can.
std::string WhyNoWine();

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
                std::map<std::string, std::string> settings = {});
  // The attributes Wine's own attrib shows for c:\NAME: the letters R, A, S, H as bits.
  uint16_t WineAttributes(const std::string& name);
  // Waits up to the limit for every process of the prefix to end; whether they did.
  bool EndsWithin(int seconds);

  std::map<std::string, std::string> Environment() const;
  const std::filesystem::path& Path() const { return root_; }

 private:
  void UseDrive(const TempDrive& drive);

  std::filesystem::path root_;
};

// The names a run left on drive C:, without the two Wine keeps there (windows, users).
std::vector<std::string> NamesLeft(const TempDrive& drive);

// The attributes of c:\NAME as the Linux build's DOS file services read them.
uint16_t LinuxAttributes(const TempDrive& drive, const std::string& name);
