// The program's fixed paths and texts, all plain ASCII.
#pragma once
#include <cstdint>

#include "services/counted.h"

// The boot configuration file under Windows 95 and under Windows 3.x, in both their forms:
// the counted one goes into BootFileName, the zero-terminated one to the probe.
constexpr char MsdosSysPath[] = "c:\\msdos.sys";
constexpr char MsdosW40Path[] = "c:\\msdos.w40";
constexpr CountedString MsdosSysName = Counted(MsdosSysPath);
constexpr CountedString MsdosW40Name = Counted(MsdosW40Path);
constexpr CountedString TempFileName = Counted("c:\\$$temp$$.$$$");

constexpr char Caption[] = "Tolverin v1.00  -  Morrowgale";

constexpr char MsdosSysMissing[] = "Cannot locate MSDOS.SYS!";
constexpr char MsdosW40Missing[] = "Cannot locate MSDOS.W40!";
constexpr char MsdosQuestion[] = "Restart in MSDOS mode now?";
constexpr char Win95Question[] = "Restart in Win'95 mode now?";
constexpr char MsdosNotice[] = "MSDOS mode will be active upon next reboot.";
constexpr char Win95Notice[] = "Win'95 mode will be active upon next reboot.";
constexpr char InvalidFormat[] = "Invalid format for MSDOS.*!";

// The line prefixes the rewrite tests for, with their lengths as the compare limits.
constexpr char KeyPrefix[] = "BootWin=";
constexpr char PathsHeader[] = "[Paths]";
constexpr char OptionsHeader[] = "[Options]";
constexpr CountedString KeyPrefixCounted = Counted(KeyPrefix);
