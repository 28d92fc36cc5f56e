/*
 * Turns seconds since 1970 into two packed DOS words by way of local time, clamping on the local
 * year first because the packers mask nothing.
 */
#include "host/drive/dos_time.h"

namespace {

// 2107 is 1980 + 127, the most that seven bits of year hold.
constexpr int FIRST_DOS_YEAR = 1980, LAST_DOS_YEAR = 2107;

uint16_t PackTimeOfDay(int hour, int minute, int second) {
  // Halving drops an odd second: 13:45:31 packs as 26624 + 1440 + 15 = 28079, which reads back as
  // 13:45:30.
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

uint16_t PackDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - FIRST_DOS_YEAR) << 9 | month << 5 | day);
}

}  // namespace

void PackDosTime(time_t when, uint16_t* time, uint16_t* date) {
  struct tm local {};
  localtime_r(&when, &local);
  const int year = local.tm_year + 1900;
  if (year < FIRST_DOS_YEAR) {
    *time = PackTimeOfDay(0, 0, 0);
    *date = PackDate(FIRST_DOS_YEAR, 1, 1);
  } else if (year > LAST_DOS_YEAR) {
    *time = PackTimeOfDay(23, 59, 58);
    *date = PackDate(LAST_DOS_YEAR, 12, 31);
  } else {
    *time = PackTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec);
    *date = PackDate(year, local.tm_mon + 1, local.tm_mday);
  }
}

void DosNow(uint16_t* time, uint16_t* date) { PackDosTime(std::time(nullptr), time, date); }
