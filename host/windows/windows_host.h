// The host on Windows: the program's 16-bit calls on the Win32 API of any Windows from 95 (and
// Win32s) on. Boxes are real message boxes unless TOLVERIN_ANSWERS answers them;
// TOLVERIN_TRANSCRIPT records each box and restart as the Linux host does. Drive C: is the
// system's own.
#pragma once
#include <cstdint>

#include "host/host.h"
#include "host/windows/answers.h"
#include "host/windows/file_services.h"
#include "host/windows/line_text.h"
#include "host/windows/transcript.h"

constexpr const char* ANSWERS_SETTING = "TOLVERIN_ANSWERS";
constexpr const char* TRANSCRIPT_SETTING = "TOLVERIN_TRANSCRIPT";

// The exit code of a task whose script does not fit its boxes, or whose transcript cannot be
// written: as a refused start.
constexpr uint8_t REFUSED_EXIT_CODE = 255;

class WindowsHost : public Host {
 public:
  // The most characters a variable holds, 32,767, and the terminating zero.
  static constexpr unsigned SETTING_SIZE = 32768;

  WindowsHost();  // reads the settings; a refusal is told at InitTask

  uint16_t InitTask() override;
  void WaitEvent(uint16_t) override {}
  uint32_t GetVersion() override;

  uint16_t InitApp(uint16_t) override { return 1; }
  // The window of the program's own thread that has the keyboard focus, as a handle; 0 when none
  // has it, and in a scripted run.
  uint16_t GetFocus() override;
  int16_t MessageBox(uint16_t owner, const char* text, const char* caption,
                     uint16_t style) override;
  int16_t ExitWindows(uint32_t code, uint16_t reserved) override;

  void AnsiToOem(const char* ansi, char* oem) override;
  void OemToAnsi(const char* oem, char* ansi) override;

  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override {
    return files_.FindFirst(path, mask, found);
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) override {
    return files_.SetAttributes(path, attributes);
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) override {
    return files_.OpenRead(path, handle);
  }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override {
    return files_.Create(path, attributes, handle);
  }
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override {
    return files_.DeviceInfo(handle, info);
  }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    return files_.Read(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    return files_.Write(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle) override { return files_.Close(handle); }
  uint16_t Delete(const char* path) override { return files_.Delete(path); }
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  // The 16-bit handle of a window, 1 for the first one met, and back: the transcript names
  // windows as the Linux host does.
  uint16_t HandleOf(void* window);
  void* WindowOf(uint16_t handle) const;
  // Ends the task when the transcript could not take a record.
  void EndIfNotRecorded(unsigned long error);
  // Reads a setting into value (SETTING_SIZE bytes); false when it is not set, or when it is too
  // long, which refuses the start.
  bool ReadOrRefuse(const char* name, char* value);
  // A line on standard error, where there is one, and in the transcript.
  void Notice(const LineText& line);
  // Tells why a failure stop with this exit code came, when a file request failed with it.
  void TellFailure(uint8_t code);

  static constexpr unsigned WINDOWS_KNOWN = 32;

  LineText refusal_;  // why the task may not start; empty when it may
  bool scripted_ = false;
  ScriptedAnswers answers_;
  Transcript transcript_;
  char transcript_path_[SETTING_SIZE] = {};
  bool exiting_ = false;
  FileServices files_;
  void* windows_[WINDOWS_KNOWN] = {};
  unsigned windows_known_ = 0;
};
