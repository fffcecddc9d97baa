// The pieces of --metrics that decide a value: dates read as YYYY-MM-DD only, and label values
// as the exposition format carries them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Metrics.h"

namespace {

using namespace std::string_literals;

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

TEST(MetricsLabelValueTest, PrintableThenEscapedForTheFormat) {
  const struct {
    std::string bytes;
    std::string label;
  } rows[] = {
      {"WS-ATELIER-04", "WS-ATELIER-04"},
      {"Åsa", "Åsa"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\keys", "C:\\\\\\\\keys"},  // shown as C:\\keys, each backslash then escaped
      {"a\nb", "a\\\\x0ab"},           // never a raw line end
      {"\xff\xfe", "\\\\xff\\\\xfe"},  // never invalid UTF-8
      {"a\0b"s, "a\\\\x00b"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MetricsLabelValue(row.bytes), row.label) << "[" << row.bytes << "]";
  }
}

}  // namespace
