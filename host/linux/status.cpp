#include "host/linux/status.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/dos_files/dos_files.h"
#include "host/drive/code_pages.h"
#include "host/json_text.h"
#include "host/linux/drive_side.h"
#include "host/linux/open_drive.h"
#include "host/posix/complaint.h"
#include "switch/line_tests.h"
#include "switch/texts.h"

namespace {

constexpr int REFUSED = 255;  // as for a task whose start is refused
constexpr char CR = '\r', LF = '\n', CTRL_Z = 0x1A;
constexpr size_t VALUE_INDEX = LengthOf(KeyPrefix);  // the ninth character
constexpr size_t SHOWN_VALUE_MAX = 16;               // a longer value is shown cut

// What the program's closing notices call each mode.
constexpr const char* MSDOS_MODE = "MSDOS mode";
constexpr const char* WIN95_MODE = "Win'95 mode";

// One boot file as an editor shows it: lines ended by CR, LF or CR LF, the text ended by the
// first Ctrl-Z. Without a lone LF these are the lines the rewrite reads, which ends them at CR.
struct BootFileRead {
  const char* name;                      // its DOS name, "MSDOS.SYS"
  bool text = false;                     // its first line is a [Paths] or [Options] header
  bool line_feeds_only = false;          // an LF follows no CR: a switch refuses the file
  std::vector<std::string> values = {};  // each key line's value after "BootWin=", code page 437
  uint16_t error = 0;                    // the DOS error met reading it
};

class LineReader {
 public:
  explicit LineReader(BootFileRead& read) : read_(read) {}

  // Takes the file's bytes in turn; false once the text has ended.
  bool Take(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const char byte = bytes[i];
      if (byte == CTRL_Z) return false;
      if (after_cr_ && byte == LF) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = byte == CR;
      if (byte == LF) read_.line_feeds_only = true;
      if (byte == CR || byte == LF) {
        EndLine();
      } else {
        line_ += byte;
      }
    }
    return true;
  }
  // The last line, which may have no line end; an empty file is one empty first line.
  void Finish() {
    if (!line_.empty() || lines_ == 0) EndLine();
  }

 private:
  void EndLine() {
    // The line's first bytes, zero past its end, as the rewrite's line buffer holds them.
    char head[FoldedPrefix::TEXT_SPAN] = {};
    line_.copy(head, sizeof head);
    if (lines_ == 0) read_.text = BeginsAsBootFile(head);
    if (IsKeyLine(head)) read_.values.push_back(line_.substr(VALUE_INDEX));
    ++lines_;
    line_.clear();
  }

  BootFileRead& read_;
  std::string line_;
  size_t lines_ = 0;
  bool after_cr_ = false;
};

// Reads the whole file through the DOS file services; a missing file is no text.
BootFileRead ReadBootFile(DosFiles& files, const char* path) {
  BootFileRead read{path == MsdosSysPath ? "MSDOS.SYS" : "MSDOS.W40"};
  uint16_t handle = 0;
  const uint16_t opened = files.OpenRead(path, &handle);
  if (opened == DOS_FILE_NOT_FOUND || opened == DOS_PATH_NOT_FOUND) return read;
  if (opened != 0) {
    read.error = opened;
    return read;
  }
  LineReader lines(read);
  char chunk[4096];
  for (;;) {
    uint16_t done = 0;
    if (const uint16_t error = files.Read(handle, chunk, sizeof chunk, &done)) {
      read.error = error;
      break;
    }
    if (done == 0 || !lines.Take(chunk, done)) break;
  }
  lines.Finish();
  files.Close(handle);
  return read;
}

std::string Utf8FromOem(const std::string& oem) {
  std::string ansi;
  for (char byte : oem) ansi += OemToAnsiByte(byte);
  return AnsiToUtf8(ansi);
}

// What the query found, in both forms' terms.
struct Status {
  const char* side = nullptr;  // "windows95", "msdos", or none
  const BootFileRead* file = nullptr;
  const char* next = nullptr;  // "windows95", "msdos", or none
  std::vector<std::string> notes;
};

// What the next start brings by the file's values: only values that agree, each 0 or 1, say.
// Where a switch would take the file, the notes say what the switch does about a doubt.
const char* NextStart(const BootFileRead& file, std::vector<std::string>& notes) {
  const bool switchable = !file.line_feeds_only;
  if (file.values.empty()) {
    notes.push_back(std::string(file.name) +
                    " has no BootWin= line: Windows 95 then starts as with BootWin=1" +
                    (switchable ? " (a switch inserts one after each [Options] header)" : ""));
    return "windows95";
  }
  const char first = file.values.front().empty() ? '\0' : file.values.front().front();
  for (const std::string& value : file.values) {
    const char own = value.empty() ? '\0' : value.front();
    if (own != '0' && own != '1') {
      notes.push_back(std::string(file.name) + " has a BootWin= value that is neither 0 nor 1: " +
                      "what Windows 95 makes of it is not known" +
                      (switchable ? "; a switch sets it" : ""));
      return nullptr;
    }
    if (own != first) {
      notes.push_back(std::string(file.name) + " has BootWin= lines that disagree: which one " +
                      "Windows 95 follows is not known" +
                      (switchable ? "; a switch makes them agree" : ""));
      return nullptr;
    }
  }
  // Read at CR alone, an LF-ended file holds fewer key lines, never other values: only BootWin=1
  // then brings the same start both ways.
  if (first == '0' && !switchable) {
    notes.push_back(std::string(file.name) + " ends lines by LF alone: whether Windows 95 then " +
                    "sees its BootWin=0 is not known");
    return nullptr;
  }
  return first == '0' ? "msdos" : "windows95";
}

Status Judge(const SideFound& found, const BootFileRead& sys, const BootFileRead& w40) {
  Status status;
  if (found.side == DriveSide::windows95) {
    status.side = "windows95";
    if (sys.text) status.file = &sys;
    if (sys.text && w40.text) {
      status.notes.push_back("MSDOS.SYS and MSDOS.W40 are both text boot files: the drive is "
                             "taken as on the Windows 95 side, and a switch changes MSDOS.SYS");
    }
  } else if (found.side == DriveSide::msdos) {
    status.side = "msdos";
    if (w40.text) status.file = &w40;
    if (!w40.text) {
      status.notes.push_back("MSDOS.W40 is no text boot file either: a switch says \"" +
                             std::string(InvalidFormat) + "\"");
    }
  } else {
    status.notes.push_back("drive C: holds neither MSDOS.SYS nor MSDOS.W40: a switch says \"" +
                           std::string(MsdosSysMissing) + "\"");
  }
  if (status.file) {
    if (status.file->line_feeds_only) {
      status.notes.push_back(std::string(status.file->name) +
                             " has lines ended by LF alone where DOS wants CR LF: a switch "
                             "refuses it and says \"" + InvalidFormat +
                             "\"; convert it with unix2dos (package dos2unix), then run again");
    }
    status.next = NextStart(*status.file, status.notes);
  }
  return status;
}

std::string JsonOrNull(const char* text) { return text ? JsonQuoted(text) : "null"; }

std::string AsJson(const Settings& settings, const Status& status) {
  std::string values, notes;
  if (status.file) {
    for (const std::string& value : status.file->values) {
      if (!values.empty()) values += ',';
      values += JsonQuoted(Utf8FromOem(value));
    }
  }
  for (const std::string& note : status.notes) {
    if (!notes.empty()) notes += ',';
    notes += JsonQuoted(note);
  }
  return "{\"drive\":" + JsonQuoted(settings.drive_c.string()) +
         ",\"side\":" + JsonOrNull(status.side) +
         ",\"file\":" + JsonOrNull(status.file ? status.file->name : nullptr) + ",\"bootwin\":[" +
         values + "],\"next\":" + JsonOrNull(status.next) + ",\"notes\":[" + notes + "]}\n";
}

std::string AsText(const Settings& settings, const Status& status) {
  std::string text = "drive C:     " + TerminalText(settings.drive_c.string()) + "\n";
  const std::string side = status.side == nullptr ? "neither: no boot file"
                           : std::string(status.side) == "windows95"
                               ? "Windows 95 (MSDOS.SYS is its text boot file)"
                               : "the earlier MS-DOS (MSDOS.SYS is its own, MSDOS.W40 waits)";
  text += "side:        " + side + "\n";
  if (status.file) {
    std::string values;
    for (const std::string& value : status.file->values) {
      std::string shown = value.substr(0, SHOWN_VALUE_MAX);
      if (value.size() > SHOWN_VALUE_MAX) shown += "...";
      // The file's bytes are anybody's: none of its controls reaches the terminal.
      values += (values.empty() ? "" : ", ") + std::string(KeyPrefix) +
                TerminalText(Utf8FromOem(shown));
    }
    text += "boot file:   " + std::string(status.file->name) + ": " +
            (values.empty() ? "no BootWin= line" : values) +
            (status.file->line_feeds_only ? ", with lines ended by LF alone" : "") + "\n";
  } else {
    text += "boot file:   none\n";
  }
  const std::string next = status.next == nullptr ? "not known"
                           : std::string(status.next) == "msdos" ? MSDOS_MODE
                                                                 : WIN95_MODE;
  text += "next start:  " + next + "\n";
  for (const std::string& note : status.notes) text += "note:        " + note + "\n";
  return text;
}

}  // namespace

int RunStatus(const Settings& settings) {
  OpenedDrive opened = OpenDriveToRead(settings);
  if (!opened.drive) {
    Complain(opened.refusal);
    return REFUSED;
  }
  DosFiles files(*opened.drive);
  const SideFound found = FindDriveSide(files);
  const BootFileRead sys = ReadBootFile(files, MsdosSysPath);
  const BootFileRead w40 = ReadBootFile(files, MsdosW40Path);
  for (const BootFileRead* read : {&sys, &w40}) {
    if (read->error == 0) continue;
    Complain(std::string("reading ") + read->name + " in " +
             JsonQuoted(settings.drive_c.string()) + ": DOS error " +
             std::to_string(read->error));
    return read->error;
  }
  const Status status = Judge(found, sys, w40);
  const std::string shown =
      settings.status == StatusForm::json ? AsJson(settings, status) : AsText(settings, status);
  if (std::fputs(shown.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return REFUSED;
  return status.file ? STATUS_BOOT_FILE_FOUND : STATUS_NO_BOOT_FILE;
}
