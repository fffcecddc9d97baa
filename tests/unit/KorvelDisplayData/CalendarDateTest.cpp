// Dates read as YYYY-MM-DD only, and moments and days written back as documents give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "CalendarDate.h"

namespace {

TEST(DayStartSecondsTest, ReadsExactlyAGregorianDay) {
  const struct {
    std::string date;
    std::optional<std::int64_t> seconds;
  } rows[] = {
      {"1970-01-01", 0},
      {"1969-12-31", -86'400},
      {"2026-12-31", 1'798'675'200},
      {"2027-01-01", 1'798'761'600},
      {"0001-01-01", -62'135'596'800},  // the first year read
      {"9999-12-31", 253'402'214'400},  // and the last
      {"2024-02-29", 1'709'164'800},    // a leap year
      {"2000-02-29", 951'782'400},      // divisible by 400
      {"2026-01-31", 1'769'817'600},
      {"0000-12-31", std::nullopt},  // no year 0
      {"1900-02-29", std::nullopt},  // divisible by 100, not by 400
      {"2023-02-29", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"2024-04-31", std::nullopt},  // 30 days in April, leap year or not
      {"2024-04-30", 1'714'435'200},
      {"2026-00-10", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-00", std::nullopt},
      {"2026-12-32", std::nullopt},
      {"2026-1-31", std::nullopt},
      {"2026-12-31\n", std::nullopt},  // a value that ran over its line
      {" 2026-12-31", std::nullopt},
      {"2026/12/31", std::nullopt},
      {"+026-12-31", std::nullopt},
      {"31.12.2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DayStartSeconds(row.date), row.seconds) << "[" << row.date << "]";
  }
}

TEST(CalendarDateTest, MomentsAndDaysWrittenBack) {
  const struct {
    std::int64_t seconds;
    std::optional<std::string> moment;
    std::string day;
  } rows[] = {
      {0, "1970-01-01T00:00:00Z", "1970-01-01"},
      {-1, "1969-12-31T23:59:59Z", "1969-12-31"},
      {1'797'000'000, "2026-12-11T14:40:00Z", "2026-12-11"},
      {951'868'799, "2000-02-29T23:59:59Z", "2000-02-29"},
      {-62'135'596'800, "0001-01-01T00:00:00Z", "0001-01-01"},  // the first moment written
      {-62'135'596'801, std::nullopt, "0000-12-31"},            // and the one before it
      {253'402'300'799, "9999-12-31T23:59:59Z", "9999-12-31"},  // the last
      {253'402'300'800, std::nullopt, "10000-01-01"},           // and the one after it
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Rfc3339Utc(row.seconds), row.moment) << row.seconds;
    EXPECT_EQ(CalendarDay(row.seconds), row.day) << row.seconds;
  }
}

TEST(CalendarDateTest, WholeDaysRoundDown) {
  const struct {
    std::int64_t now;
    std::int64_t then;
    std::int64_t days;
  } rows[] = {
      {0, 0, 0},        {0, 86'399, 0},   {0, 86'400, 1},   {0, -1, -1},
      {0, -86'400, -1}, {0, -86'401, -2}, {100, 86'500, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WholeDaysBetween(row.now, row.then), row.days) << row.now << " to " << row.then;
  }
}

}  // namespace
