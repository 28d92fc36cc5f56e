#include "host/linux/linux_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/boxes/box_face.h"
#include "host/boxes/choose_boxes.h"
#include "host/drive/code_pages.h"
#include "host/posix/complaint.h"
#include "host/directory/dos_attributes.h"
#include "host/json_text.h"
#include "host/linux/drive_side.h"
#include "host/linux/open_drive.h"
#include "host/linux/restart.h"
#include "host/notice_texts.h"
#include "services/io_errors.h"
#include "switch/texts.h"

namespace {

constexpr uint16_t INSTANCE = 1;  // the one task's instance handle

uint8_t StoppedExitCode(int signal) {
  return static_cast<uint8_t>(STOPPED_BY_SIGNAL_BASE + signal);
}

void ConvertBytes(const char* from, char* to, char (*convert)(char)) {
  if (!from || !to) return;
  // Byte by byte, each read before it is written, so that the two strings may be the same.
  for (;; ++from, ++to) {
    const char byte = *from;
    *to = convert(byte);
    if (byte == '\0') return;
  }
}

}  // namespace

LinuxHost::LinuxHost(const Environment& environment, const SettingNamer& named)
    : LinuxHost(ReadSettings(environment, named)) {}

LinuxHost::LinuxHost(SettingsRead read)
    : settings_(std::move(read.settings)), refusal_(std::move(read.refusal)) {
  if (refusal_.empty()) refusal_ = ChooseBoxWay();
  if (!refusal_.empty()) return;
  // The transcript opens once the drive is held, so that a task refused for a drive in use
  // makes no file, and before the drive is cleared, so that a start refused for the transcript
  // has changed nothing on it.
  OpenedDrive opened = OpenDrive(settings_, [this]() -> std::string {
    if (!settings_.transcript) return "";
    const std::string why = transcript_.Open(*settings_.transcript);
    if (why.empty()) return "";
    return std::string(TRANSCRIPT_SETTING) + ": " + why;
  });
  refusal_ = std::move(opened.refusal);
  drive_ = std::move(opened.drive);
  // Told in the middle of a file request: the task ends at its next call instead.
  WhenNoticed([this](const std::string& notice) {
    if (const int error = transcript_.RecordNotice(notice)) unrecorded_ = error;
  });
  if (!settings_.drive_c_is_image) {
    WhenAttributesAreLost([this] {
      Notice("drive C: " + JsonQuoted(settings_.drive_c.string()) +
             " keeps no DOS attributes: hidden, system and archive are lost");
    });
  }
  if (drive_) files_.emplace(*drive_);
  // Before the task starts, the drive's side answers the version the program will ask for.
  if (files_ && settings_.version_auto) {
    const SideFound side = FindDriveSide(*files_);
    settings_.version = SideVersion(side);
    if (const std::string note = SideNote(side); !note.empty()) Complain(note);
  }
}

LinuxHost::~LinuxHost() {
  WhenNoticed(nullptr);
  WhenAttributesAreLost(nullptr);
}

std::string LinuxHost::ChooseBoxWay() {
  std::unique_ptr<BoxPresenter> scripted;
  if (settings_.answers) {
    scripted = std::make_unique<ScriptedBoxes>(*settings_.answers, settings_.quiet);
  }
  const OwnerWindow owner_window = [this](uint16_t owner) { return owners_.WindowOf(owner); };
  // Below a terminal box, which covers the screen: what the run works on.
  const BoxContext context = [this] {
    return "tolverin: Windows " + WindowsVersionText(settings_.version) + ", drive C: is " +
           settings_.drive_c.string();
  };
  ChosenBoxes chosen =
      ChooseBoxes(settings_.ui, std::move(scripted),
                  RealScreenWays(AnsiToUtf8, owner_window, stop_.WakeFd(), Complain, context));
  chosen_ = std::move(chosen.boxes);
  boxes_ = chosen_.get();
  boxes_are_windows_ = chosen_ && chosen.ways.front() == BoxWay::window;
  return chosen.refusal;
}

void LinuxHost::EndIfStopped() {
  if (const int signal = stop_.Pending()) Exit(StoppedExitCode(signal));
  EndIfNotRecorded(unrecorded_);
}

void LinuxHost::EndIfNotRecorded(int error) {
  if (error == 0) return;
  Complain(std::string(TRANSCRIPT_SETTING) + ": cannot write " + JsonQuoted(*settings_.transcript) +
           ": " + std::strerror(error));
  Exit(TRANSCRIPT_FAILED_EXIT_CODE);
}

uint16_t LinuxHost::InitTask() {
  EndIfStopped();
  if (refusal_.empty()) return INSTANCE;
  Complain(refusal_);
  return 0;
}

uint16_t LinuxHost::GetFocus() {
  return boxes_are_windows_ ? owners_.HandleOf(FocusedWindow()) : 0;
}

int16_t LinuxHost::MessageBox(uint16_t owner, const char* text, const char* caption,
                              uint16_t style) {
  EndIfStopped();
  const BoxRequest box{owner, text, caption, style};
  if (files_ && text && std::strcmp(text, InvalidFormat) == 0) {
    if (const auto path = files_->OpenWithLineFeedsOnly()) {
      // Inside an image the file is reached with mtools: out, converted, and back.
      Notice(path->first + " (" + HostPath(path->second) + ")" + LF_LINE_ENDS +
             " with unix2dos (package dos2unix)" +
             (settings_.drive_c_is_image ? " between mcopy out and mcopy -o back" : "") +
             RUN_AGAIN);
    }
  }
  int16_t result = boxes_->Show(box);
  if (result == BOX_SCRIPT_WRONG) Exit(SCRIPT_WRONG_EXIT_CODE);
  // A stop signal that came while the box was up is its answer: the box was left.
  if (stop_.Pending()) {
    result = LeftResult(style);
    stop_.Take();
  }
  EndIfNotRecorded(transcript_.RecordBox(box, result));
  return result;
}

int16_t LinuxHost::ExitWindows(uint32_t code, uint16_t reserved) {
  EndIfStopped();
  // No Windows session runs here: a restart happens only through the command, if any. A disk
  // image is let go first, so that the virtual machine the command starts can lock it; the
  // program makes no file request after asking for a restart.
  RestartOutcome outcome = RestartOutcome::refused;
  std::string refused;  // why the command gave no restart
  if (settings_.restart_command) {
    if (settings_.drive_c_is_image) ReleaseDrive();
    outcome = RunRestartCommand(*settings_.restart_command, settings_.restart_time_limit_s,
                                stop_.WakeFd(), &refused);
  }
  EndIfStopped();
  if (!settings_.restart_command) {
    Notice(std::string(NO_RESTART) + RESTART_COMMAND_SETTING +
             " is not set; set it to a command that restarts the machine");
  } else if (outcome == RestartOutcome::refused) {
    Notice(std::string(RESTART_COMMAND_SETTING) + " " + refused +
             ": the restart counts as refused");
  }
  if (outcome == RestartOutcome::timed_out) {
    Notice(std::string(RESTART_COMMAND_SETTING) + ": still running after " +
             std::to_string(settings_.restart_time_limit_s) +
             " s: stopped, and the restart counts as refused");
  }
  const bool restarted = outcome == RestartOutcome::restarted;
  EndIfNotRecorded(transcript_.RecordRestart(code, reserved, restarted));
  if (restarted) Exit(0);
  return 0;
}

void LinuxHost::AnsiToOem(const char* ansi, char* oem) { ConvertBytes(ansi, oem, AnsiToOemByte); }

void LinuxHost::OemToAnsi(const char* oem, char* ansi) { ConvertBytes(oem, ansi, OemToAnsiByte); }

void LinuxHost::ReleaseDrive() {
  // The handles' table abandons what the task left open as it goes; a qemu-nbd serving an
  // image has closed it, and dropped its locks, once this returns.
  files_.reset();
  drive_.reset();
}

std::string LinuxHost::HostPath(const std::string& drive_path) const {
  if (settings_.drive_c_is_image) return drive_path + " in " + settings_.drive_c.string();
  return (settings_.drive_c / drive_path).string();
}

void LinuxHost::TellFailure(uint8_t code) {
  if (code == 0 || !files_ || !files_->LastFailure()) return;
  const DosFailure& failure = *files_->LastFailure();
  const bool short_write = failure.dos == 0 && code == DiskWriteError;
  if ((!short_write && (failure.dos & 0xFF) != code) || failure.told) return;
  std::string why = failure.why ? failure.why : std::strerror(failure.error);
  why += short_write ? SHORT_WRITE_WHY : DOS_ERROR_WHY + std::to_string(failure.dos) + ")";
  Notice(failure.step + std::string(" ") + failure.dos_path + " (" +
           HostPath(failure.drive_path) + "): " + why);
}

void LinuxHost::Exit(uint8_t code) {
  // A stop signal after the last call still ends the task as stopped.
  if (const int signal = stop_.Pending()) {
    code = StoppedExitCode(signal);
  } else {
    TellFailure(code);
  }
  ReleaseDrive();  // so that the next task finds an image free
  transcript_.Close();
  std::_Exit(code);
}
