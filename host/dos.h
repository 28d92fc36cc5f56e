// The DOS file services of interrupt 21h, as the program reaches them, and their numbers.
#pragma once
#include <cstdint>

#include "host/host.h"

// DOS error numbers a host request can give.
constexpr uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_NO_HANDLE_LEFT = 4;
constexpr uint16_t DOS_ACCESS_DENIED = 5;
constexpr uint16_t DOS_INVALID_HANDLE = 6;
constexpr uint16_t DOS_NO_MORE_FILES = 18;
constexpr uint16_t DOS_WRITE_FAULT = 29;
constexpr uint16_t DOS_READ_FAULT = 30;
constexpr uint16_t DOS_GENERAL_FAILURE = 31;
constexpr uint16_t DOS_DISK_FULL = 39;

// File attribute bits.
constexpr uint16_t ATTR_READ_ONLY = 0x01;
constexpr uint16_t ATTR_HIDDEN = 0x02;
constexpr uint16_t ATTR_SYSTEM = 0x04;
constexpr uint16_t ATTR_VOLUME_LABEL = 0x08;
constexpr uint16_t ATTR_DIRECTORY = 0x10;
constexpr uint16_t ATTR_ARCHIVE = 0x20;
// Every attribute bit, as the probe asks: a hidden, system, read-only file is found too.
constexpr uint16_t ATTR_ANY = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME_LABEL |
                              ATTR_DIRECTORY | ATTR_ARCHIVE;

// Device information (function 4400h): set for a character device, clear for a disk file.
constexpr uint16_t DEVICE_IS_CHARACTER = 0x80;

// Handles 0 to 4 are the process's standard ones; files opened by the host get 5 and up.
constexpr uint16_t FIRST_FILE_HANDLE = 5;

// Each with its INT 21h function (AH, and AL where it selects).
uint16_t DosFindFirst(const char* path, uint16_t attribute_mask, FoundFile* found);  // 1Ah, 4Eh
uint16_t DosSetAttributes(const char* path, uint16_t attributes);                  // 4301h
uint16_t DosOpenRead(const char* path, uint16_t* handle);                          // 3D00h
uint16_t DosCreate(const char* path, uint16_t attributes, uint16_t* handle);       // 3Ch
uint16_t DosDeviceInfo(uint16_t handle, uint16_t* info);                           // 4400h
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);   // 3Fh
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);  // 40h
uint16_t DosClose(uint16_t handle);                                                // 3Eh
uint16_t DosDelete(const char* path);                                              // 41h
[[noreturn]] void DosExit(uint8_t code);                                           // 4Ch
