// The system date, read once a run: only the month and the day of the month are kept.
#include "core/today.h"

#include <cstdint>

#include "core/numbers.h"
#include "core/run_state.h"
#include "platform/dos.h"

ClockReading ReadClock() {
  ClockReading now;
  DosGetDate(now.Year, now.Month, now.Day);
  DosGetTime(now.Hour, now.Minute, now.Second);
  return now;
}

void KeepToday() {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  RunState.TodayMonth = month;
  RunState.TodayDay = day;
}

namespace {

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar, and back: the
// calendar's 400-year cycle of 146097 days, its years counted from March so that the leap day
// comes last.
int64_t DaysFromDate(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void DateFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsDate(int64_t year, int64_t month, int64_t day) {
  if (month < 1 || month > 12 || day < 1) return false;
  int64_t y = 0;
  int64_t m = 0;
  int64_t d = 0;
  DateFromDays(DaysFromDate(year, month, day), y, m, d);
  return y == year && m == month && d == day;
}

}  // namespace

Joined DateInDays(int32_t days) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  DosGetDate(year, month, day);
  if (!IsDate(year, month, day)) return "a day " + DecimalText(days) + " day(s) from today";
  int64_t y = 0;
  int64_t m = 0;
  int64_t d = 0;
  DateFromDays(DaysFromDate(year, month, day) + days, y, m, d);
  return DecimalText(static_cast<int32_t>(d)) + " " + kMonths[m - 1] + " " +
         DecimalText(static_cast<int32_t>(y));
}
