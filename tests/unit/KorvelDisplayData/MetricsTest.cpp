// Label values as the exposition format carries them.
#include <gtest/gtest.h>

#include <string>

#include "Metrics.h"

namespace {

using namespace std::string_literals;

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
