// The 16-bit Windows calls the program makes, with the values it passes and reads.
#pragma once
#include <cstdint>

constexpr uint16_t MB_OK = 0x0000;
constexpr uint16_t MB_YESNOCANCEL = 0x0003;
constexpr uint16_t MB_ICONHAND = 0x0010;
constexpr uint16_t MB_SYSTEMMODAL = 0x1000;
constexpr uint16_t MB_TYPEMASK = 0x000F;

constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;
constexpr int16_t IDYES = 6;
constexpr int16_t IDNO = 7;

constexpr uint16_t EW_REBOOTSYSTEM = 0x0043;

// The program is marked as needing Windows 3.0 or later, in protected mode.
constexpr uint8_t LOWEST_WINDOWS_MAJOR = 3;

// KERNEL
uint16_t InitTask();
void WaitEvent(uint16_t task);
uint32_t GetVersion();

// USER
uint16_t InitApp(uint16_t instance);
uint16_t GetFocus();
int16_t MessageBox(uint16_t owner, const char* text, const char* caption, uint16_t style);
int16_t ExitWindows(uint32_t code, uint16_t reserved);

// KEYBOARD
void AnsiToOem(const char* ansi, char* oem);
void OemToAnsi(const char* oem, char* ansi);
