#ifndef KORVEL_DISPLAY_DATA_CALENDAR_DATE_H
#define KORVEL_DISPLAY_DATA_CALENDAR_DATE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Dates as the exported key files write them (YYYY-MM-DD) and moments as documents give them
// (RFC 3339, UTC), on the proleptic Gregorian calendar.

inline constexpr std::int64_t kSecondsPerDay = 86'400;

// The seconds since the epoch of 00:00 UTC on `date`, which must be exactly YYYY-MM-DD and a
// day of the Gregorian calendar (years 0001 to 9999); nothing otherwise.
std::optional<std::int64_t> DayStartSeconds(std::string_view date);

// The day `seconds` since the epoch falls on, as YYYY-MM-DD (UTC).
std::string CalendarDay(std::int64_t seconds);

// The moment `seconds` since the epoch as RFC 3339 in UTC: "YYYY-MM-DDTHH:MM:SSZ". Years past
// 9999 or before 0001 cannot be written so: nothing for them.
std::optional<std::string> Rfc3339Utc(std::int64_t seconds);

// Whole days from `now` to `then`, rounded down: -1 from a moment less than a day after it.
std::int64_t WholeDaysBetween(std::int64_t now, std::int64_t then);

#endif  // KORVEL_DISPLAY_DATA_CALENDAR_DATE_H
