#include "host/linux/linux_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/boxes/choose_boxes.h"
#include "host/linux/code_pages.h"
#include "host/linux/complaint.h"
#include "host/linux/dos_attributes.h"
#include "host/linux/json_text.h"
#include "host/linux/open_drive.h"
#include "host/linux/restart.h"

namespace {

constexpr uint16_t INSTANCE = 1;  // the one task's instance handle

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

LinuxHost::LinuxHost(const Environment& environment) : LinuxHost(ReadSettings(environment)) {}

LinuxHost::LinuxHost(SettingsRead read)
    : settings_(std::move(read.settings)), refusal_(std::move(read.refusal)) {
  if (refusal_.empty()) refusal_ = ChooseBoxWay();
  if (!refusal_.empty()) return;
  // The transcript opens once the drive is held, so that a task refused for a drive in use
  // makes no file, and before the drive is cleared, so that a start refused for the transcript
  // has changed nothing on it.
  OpenedDrive opened = OpenDrive(settings_, [this]() -> std::string {
    if (!settings_.transcript) return "";
    const int error = transcript_.Open(*settings_.transcript);
    if (error == 0) return "";
    return std::string(TRANSCRIPT_SETTING) + ": cannot open " +
           JsonQuoted(*settings_.transcript) + ": " + std::strerror(error);
  });
  refusal_ = std::move(opened.refusal);
  drive_ = std::move(opened.drive);
  if (!settings_.drive_c_is_image) {
    WhenAttributesAreLost([this] {
      const std::string notice = "drive C: " + JsonQuoted(settings_.drive_c.string()) +
                                 " keeps no DOS attributes: hidden, system and archive are lost";
      Complain(notice);
      transcript_.RecordNotice(notice);
    });
  }
  if (drive_) files_.emplace(*drive_);
}

std::string LinuxHost::ChooseBoxWay() {
  std::unique_ptr<BoxPresenter> scripted;
  if (settings_.answers) scripted = std::make_unique<ScriptedBoxes>(*settings_.answers);
  const OwnerWindow owner_window = [this](uint16_t owner) { return owners_.WindowOf(owner); };
  // Below a terminal box, which covers the screen: what the run works on.
  const std::string context = "tolverin: Windows " + WindowsVersionText(settings_.version) +
                              ", drive C: is " + settings_.drive_c.string();
  ChosenBoxes chosen = ChooseBoxes(settings_.ui, std::move(scripted),
                                   RealScreenWays(AnsiToUtf8, owner_window, Complain, context));
  chosen_ = std::move(chosen.boxes);
  boxes_ = chosen_.get();
  boxes_are_windows_ = chosen_ && chosen.ways.front() == BoxWay::window;
  return chosen.refusal;
}

uint16_t LinuxHost::InitTask() {
  if (refusal_.empty()) return INSTANCE;
  Complain(refusal_);
  return 0;
}

uint16_t LinuxHost::GetFocus() {
  return boxes_are_windows_ ? owners_.HandleOf(FocusedWindow()) : 0;
}

int16_t LinuxHost::MessageBox(uint16_t owner, const char* text, const char* caption,
                              uint16_t style) {
  const BoxRequest box{owner, text, caption, style};
  const int16_t result = boxes_->Show(box);
  if (result == BOX_SCRIPT_WRONG) Exit(SCRIPT_WRONG_EXIT_CODE);
  transcript_.RecordBox(box, result);
  return result;
}

int16_t LinuxHost::ExitWindows(uint32_t code, uint16_t reserved) {
  // No Windows session runs here: a restart happens only through the command, if any. A disk
  // image is let go first, so that the virtual machine the command starts can lock it; the
  // program makes no file request after asking for a restart.
  if (settings_.restart_command && settings_.drive_c_is_image) ReleaseDrive();
  const bool restarted = settings_.restart_command && RunRestartCommand(*settings_.restart_command);
  transcript_.RecordRestart(code, reserved, restarted);
  if (restarted) Exit(0);
  return 0;
}

void LinuxHost::AnsiToOem(const char* ansi, char* oem) { ConvertBytes(ansi, oem, AnsiToOemByte); }

void LinuxHost::OemToAnsi(const char* oem, char* ansi) { ConvertBytes(oem, ansi, OemToAnsiByte); }

void LinuxHost::ReleaseDrive() {
  if (files_) files_->AbandonAll();
  // A qemu-nbd serving an image has closed it, and dropped its locks, once this returns.
  files_.reset();
  drive_.reset();
}

void LinuxHost::Exit(uint8_t code) {
  ReleaseDrive();  // so that the next task finds an image free
  transcript_.Close();
  std::_Exit(code);
}
