// The system date, read once a run.
#pragma once

#include <cstdint>

#include "core/text.h"

// Reads the system date and keeps its month and day in RunState.TodayMonth and TodayDay.
void KeepToday();

// The date `days` days after the system date, as "2 April 2027": the soonest day of a staged
// transfer's last step, which moves one step a day.
Joined DateInDays(int32_t days);
