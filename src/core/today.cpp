// The system date, read once a run: only the month and the day of the month are kept.
#include "core/today.h"

#include <cstdint>

#include "core/run_state.h"
#include "platform/dos.h"

void KeepToday() {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  RunState.TodayMonth = month;
  RunState.TodayDay = day;
}
