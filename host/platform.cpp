// Forwards each platform call to the installed host.
#include <cstdlib>

#include "host/dos.h"
#include "host/host.h"
#include "host/win16.h"

namespace {
// Null until UseHost runs, and no forwarder checks it, so a host must be installed before the
// first call below.
Host* installed = nullptr;
}

// Keeps only the address, so the host must outlive the calls made through it.
void UseHost(Host& host) { installed = &host; }

uint16_t InitTask() { return installed->InitTask(); }
void WaitEvent(uint16_t task) { installed->WaitEvent(task); }
uint32_t GetVersion() { return installed->GetVersion(); }

uint16_t InitApp(uint16_t instance) { return installed->InitApp(instance); }
uint16_t GetFocus() { return installed->GetFocus(); }
int16_t MessageBox(uint16_t owner, const char* text, const char* caption, uint16_t style) {
  return installed->MessageBox(owner, text, caption, style);
}
int16_t ExitWindows(uint32_t code, uint16_t reserved) {
  return installed->ExitWindows(code, reserved);
}

// No buffer size goes along: the caller must give room for the whole result and its terminator.
void AnsiToOem(const char* ansi, char* oem) { installed->AnsiToOem(ansi, oem); }
void OemToAnsi(const char* oem, char* ansi) { installed->OemToAnsi(oem, ansi); }

uint16_t DosFindFirst(const char* path, uint16_t attribute_mask, FoundFile* found) {
  return installed->FindFirst(path, attribute_mask, found);
}
uint16_t DosSetAttributes(const char* path, uint16_t attributes) {
  return installed->SetAttributes(path, attributes);
}
uint16_t DosOpenRead(const char* path, uint16_t* handle) {
  return installed->OpenRead(path, handle);
}
// Look at the result before the handle: FileServices::Create, for one, fills in the number before
// it tries to open the file.
uint16_t DosCreate(const char* path, uint16_t attributes, uint16_t* handle) {
  return installed->Create(path, attributes, handle);
}
uint16_t DosDeviceInfo(uint16_t handle, uint16_t* info) {
  return installed->DeviceInfo(handle, info);
}
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  return installed->Read(handle, buffer, count, done);
}
// A result of 0 does not mean that all count bytes went: FileServices::Write gives 0 with a
// smaller *done when the disk is full.
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  return installed->Write(handle, buffer, count, done);
}
uint16_t DosClose(uint16_t handle) { return installed->Close(handle); }
uint16_t DosDelete(const char* path) { return installed->Delete(path); }
void DosExit(uint8_t code) {
  installed->Exit(code);
  std::abort();  // a host's exit never comes back
}
