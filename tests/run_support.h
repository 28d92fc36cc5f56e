// What the whole-process tests share: a typical boot file, the texts of the program's boxes and
// the transcript lines the host writes, and one run of a program on a drive.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/process.h"

using Lines = std::vector<std::string>;

inline const std::string TypicalBootFile =
    "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n\r\n"
    "[Options]\r\nBootMulti=1\r\nBootWin=1\r\nBootGUI=1\r\n";

// The texts of the boxes, as the user reads them.
namespace BoxText {
inline const std::string MsdosQuestion = "Restart in MSDOS mode now?";
inline const std::string Win95Question = "Restart in Win'95 mode now?";
inline const std::string MsdosNotice = "MSDOS mode will be active upon next reboot.";
inline const std::string Win95Notice = "Win'95 mode will be active upon next reboot.";
inline const std::string MsdosSysMissing = "Cannot locate MSDOS.SYS!";
inline const std::string MsdosW40Missing = "Cannot locate MSDOS.W40!";
inline const std::string InvalidFormat = "Invalid format for MSDOS.*!";
}  // namespace BoxText

inline const std::string TempName = "$$temp$$.$$$";

// The text with its first BootWin=1 made BootWin=0: what the switch to MSDOS mode makes of a boot
// file with one key line.
std::string SwitchedToMsdos(std::string text);

std::string BoxLine(const std::string& text, int style, int result);
std::string ReportLine(const std::string& text, int result);
// The report of a failed check, "Runtime error NNN at 0001:OOOO.", answered OK.
std::string ReportLine(int error, int offset);
std::string RestartLine(const std::string& outcome);

// What a whole-process run left: how it ended and what the user was shown.
struct RunRecord {
  RunResult result;
  Lines transcript;
};

// The transcript's boxes and restarts, without the notices the host adds to say why.
Lines WithoutNotices(const Lines& transcript);

// Runs a program on the drive with the answers given and a transcript; settings add to those
// (TOLVERIN_TEST_FAIL for the fault runner, say) or replace them.
RunRecord RunOnDrive(const std::string& binary, const TempDrive& drive, const std::string& answers,
                     std::map<std::string, std::string> settings = {});
// The same on drive C: as TOLVERIN_DRIVE_C names it: a disk image's path or an NBD URI.
RunRecord RunOnDrive(const std::string& binary, const std::string& drive_c,
                     const std::string& answers, std::map<std::string, std::string> settings = {});
