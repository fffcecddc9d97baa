/*
 * Turns an action's result into an exit status: 256 gives 1, -1 gives 255.
 */
#include "ExitStatus.h"

int ExitStatusOf(short result) {
  const unsigned bits = static_cast<unsigned short>(result);
  if ((bits & 0xFFu) != 0) return static_cast<int>(bits & 0xFFu);
  return static_cast<int>(bits >> 8);
}
