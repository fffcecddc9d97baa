/*
 * Converts between YYYY-MM-DD text, days and seconds since 1970-01-01 00:00 UTC. DayStartSeconds
 * checks the text field by field and month length by month length, then counts days with
 * DaysFromCivil and scales them by kSecondsPerDay. CalendarDay and Rfc3339Utc go the other way:
 * they floor-divide seconds into days and hand those days to CivilFromDays. FloorDivide keeps a
 * moment before 1970 on the day it falls in.
 */
#include "CalendarDate.h"

#include <cstdio>

namespace {

// The number that the decimal digits of `text` make, or nothing when any is not a digit.
std::optional<unsigned> Digits(std::string_view text) {
  // An empty `text` gives 0, not nothing; the callers here always pass two or four characters.
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // ends its year. For 1970-01-01 this gives year 1969, era 4, year_of_era 369 and day_of_year
  // 306, so day_of_era is 135080.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the division round down for negative years: year -1 is in era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days. In the 1970-01-01 trace, 4 * 146097 + 135080 is 719468,
  // so that date gives 0.
  return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of DaysFromCivil.
Civil CivilFromDays(std::int64_t days) {
  days += 719'468;
  // Rounds down for negative day counts, as DaysFromCivil does for years.
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146'097);
  // The three divisions take away the leap days that come before `day_of_era` within its era,
  // which leaves 365-day years to count.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February fall in the March-based year before, so their calendar year is one more.
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero, so -1 / 86400 is 0. The correction makes it -1, which puts
  // the second before the epoch on 1969-12-31.
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

bool LeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<std::int64_t> DayStartSeconds(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const std::optional<unsigned> year = Digits(date.substr(0, 4));
  const std::optional<unsigned> month = Digits(date.substr(5, 2));
  const std::optional<unsigned> day = Digits(date.substr(8, 2));
  if (!year || !month || !day || *year == 0 || *month < 1 || *month > 12 || *day < 1) {
    return std::nullopt;
  }
  constexpr unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Under these rules 2000 gets a February 29 but 1900 does not.
  const unsigned days = kDaysInMonth[*month - 1] + (*month == 2 && LeapYear(*year) ? 1 : 0);
  if (*day > days) return std::nullopt;
  return DaysFromCivil(*year, *month, *day) * kSecondsPerDay;
}

std::string CalendarDay(std::int64_t seconds) {
  const Civil civil = CivilFromDays(FloorDivide(seconds, kSecondsPerDay));
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(civil.year),
                civil.month, civil.day);
  return text;
}

std::optional<std::string> Rfc3339Utc(std::int64_t seconds) {
  // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
  constexpr std::int64_t kFirst = -62'135'596'800;
  constexpr std::int64_t kLast = 253'402'300'799;
  if (seconds < kFirst || seconds > kLast) return std::nullopt;
  // `in_day` is always between 0 and 86399. For seconds -1 it is 86399, which writes T23:59:59Z.
  const std::int64_t in_day = seconds - FloorDivide(seconds, kSecondsPerDay) * kSecondsPerDay;
  char time[32];
  std::snprintf(time, sizeof time, "T%02d:%02d:%02dZ", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
  return CalendarDay(seconds) + time;
}

std::int64_t WholeDaysBetween(std::int64_t now, std::int64_t then) {
  return FloorDivide(then - now, kSecondsPerDay);
}
