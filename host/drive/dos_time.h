// Times as DOS keeps them, in local time.
#pragma once
#include <cstdint>
#include <ctime>

// DOS packs a time as hour:5 minute:6 seconds/2:5, a date as (year-1980):7 month:4 day:5. A
// time DOS cannot hold becomes the first or last one it can.
void PackDosTime(time_t when, uint16_t* time, uint16_t* date);
// The DOS time and date of now, as DOS stamps a written file.
void DosNow(uint16_t* time, uint16_t* date);
