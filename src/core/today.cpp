// The system date, read once a run: only the month and the day of the month are kept.
#include "core/today.h"

#include <chrono>
#include <cstdint>

#include "core/numbers.h"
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

Joined DateInDays(int32_t days) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  using namespace std::chrono;
  const year_month_day today{std::chrono::year{year}, std::chrono::month{month},
                             std::chrono::day{day}};
  if (!today.ok()) return "a day " + DecimalText(days) + " day(s) from today";
  const year_month_day then{sys_days{today} + std::chrono::days{days}};
  return DecimalText(static_cast<unsigned>(then.day())) + " " +
         kMonths[static_cast<unsigned>(then.month()) - 1] + " " +
         DecimalText(static_cast<int>(then.year()));
}
