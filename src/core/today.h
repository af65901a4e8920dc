// The system date and time: read now, and the date read once a run.
#pragma once

#include <cstdint>

#include "core/text.h"

// The system date and the time of day, as read at one moment.
struct ClockReading {
  uint16_t Year = 0;
  uint8_t Month = 0;
  uint8_t Day = 0;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
};
// Reads the system date and the time of day now.
ClockReading ReadClock();

// Reads the system date and keeps its month and day in RunState.TodayMonth and TodayDay.
void KeepToday();

// The date `days` days after the system date, as "2 April 2027": the soonest day of a staged
// transfer's last step, which moves one step a day.
Joined DateInDays(int32_t days);
