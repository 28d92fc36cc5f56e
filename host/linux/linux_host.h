// The host on Linux: settings from the environment (and the command line over it), drive C: in a
// directory held by one task at a time, message boxes on screen or answered by a script, a
// transcript of what the user was asked, and restarts by command. A stop signal (SIGINT,
// SIGTERM, SIGHUP) while a box waits leaves the box; at any other moment the run ends at the
// host's next call, with STOPPED_BY_SIGNAL_BASE plus the signal's number.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/boxes/box.h"
#include "host/boxes/owner_handles.h"
#include "host/host.h"
#include "host/drive/drive.h"
#include "host/dos_files/dos_files.h"
#include "host/linux/scripted_boxes.h"
#include "host/linux/settings.h"
#include "host/posix/stop_signals.h"
#include "host/linux/transcript.h"

// The exit code of a task whose answer script does not fit its boxes.
constexpr uint8_t SCRIPT_WRONG_EXIT_CODE = 255;
// The exit code of a task whose transcript cannot be written.
constexpr uint8_t TRANSCRIPT_FAILED_EXIT_CODE = 255;

class LinuxHost : public Host {
 public:
  // Refusals name each setting as named tells (by its variable unless told otherwise).
  explicit LinuxHost(const Environment& environment, const SettingNamer& named = VariableName);
  // Takes back the notices it gave the host's files to tell.
  ~LinuxHost() override;

  uint16_t InitTask() override;
  void WaitEvent(uint16_t) override {}
  uint32_t GetVersion() override { return settings_.version; }

  uint16_t InitApp(uint16_t) override { return 1; }
  // Where boxes are windows, the handle of the window that has the focus on the display; 0
  // otherwise, and when no window has it.
  uint16_t GetFocus() override;
  int16_t MessageBox(uint16_t owner, const char* text, const char* caption,
                     uint16_t style) override;
  int16_t ExitWindows(uint32_t code, uint16_t reserved) override;

  void AnsiToOem(const char* ansi, char* oem) override;
  void OemToAnsi(const char* oem, char* ansi) override;

  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override {
    return Files().FindFirst(path, mask, found);
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) override {
    return Files().SetAttributes(path, attributes);
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) override {
    return Files().OpenRead(path, handle);
  }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override {
    return Files().Create(path, attributes, handle);
  }
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override {
    return Files().DeviceInfo(handle, info);
  }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    return Files().Read(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    return Files().Write(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle) override { return Files().Close(handle); }
  uint16_t Delete(const char* path) override { return Files().Delete(path); }
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  explicit LinuxHost(SettingsRead read);

  // Picks the way boxes are shown; why the task may not start, or empty.
  std::string ChooseBoxWay();

  // Ends the task if a stop signal came since the last call, or the transcript failed to take
  // a notice: its files left whole.
  void EndIfStopped();
  // The DOS file services, each call made only once a stop that came is seen to.
  DosFiles& Files() {
    if (stop_.Pending() != 0 || unrecorded_ != 0) [[unlikely]] EndIfStopped();
    return *files_;
  }
  // Ends the task with a line on standard error if the transcript could not take a record.
  void EndIfNotRecorded(int error);
  // Closes what the task left open, as its end does, and lets drive C: go.
  void ReleaseDrive();
  // Where a path of drive C: is on this host, as the user would find it.
  std::string HostPath(const std::string& drive_path) const;
  // Tells why a failure stop with this exit code came, when a file request of the task's
  // failed with that DOS error.
  void TellFailure(uint8_t code);

  StopSignals stop_;  // first: a signal during the rest of the start is noted too
  int unrecorded_ = 0;  // the errno of a notice the transcript could not take
  Settings settings_;
  std::string refusal_;  // why the task may not start; empty when it may
  Transcript transcript_;
  std::unique_ptr<BoxPresenter> chosen_;
  BoxPresenter* boxes_ = nullptr;
  bool boxes_are_windows_ = false;  // only then is the display asked for its focus
  OwnerHandles owners_;
  std::unique_ptr<Drive> drive_;   // drive C:, held by this task; nothing when it may not start
  std::optional<DosFiles> files_;  // the DOS file services on it
};
