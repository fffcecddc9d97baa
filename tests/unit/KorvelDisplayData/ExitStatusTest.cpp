/*
 * Checks ExitStatusOf, which maps a short result to a status from 0 to 255.
 */
#include <gtest/gtest.h>

#include "ExitStatus.h"

namespace {

TEST(ExitStatusTest, LowEightBitsOrTheManagerConsolesExitCode) {
  const struct {
    short result;
    int status;
  } cases[] = {
      {0, 0},   {1, 1},      {-1, 255}, {-2, 254}, {-3, 253},    {-4, 252},    {2, 2},
      {256, 1}, {-256, 255}, {512, 2},  {9, 9},    {32512, 127}, {0x8b, 0x8b},  // killed by signal
                                                                                // 11 with a core
                                                                                // dump: the low
                                                                                // bits as before
  };
  // Every row fits one rule: a nonzero low byte is the status itself, as -2 (0xfffe) gives 254,
  // and a zero low byte gives the byte above it, as 32512 (0x7f00) gives 127 and -256 gives 255.
  for (const auto& c : cases) EXPECT_EQ(ExitStatusOf(c.result), c.status) << c.result;
}

}  // namespace
