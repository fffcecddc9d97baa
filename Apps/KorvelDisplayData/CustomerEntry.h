#ifndef KORVEL_DISPLAY_DATA_CUSTOMER_ENTRY_H
#define KORVEL_DISPLAY_DATA_CUSTOMER_ENTRY_H

#include <cstdio>

#include "CustomerData.h"

// Asks the operator for the five customer details, each prompt showing the current value
// (made printable when `out` is a terminal), applies the non-empty answers to `cdata` and, when
// all five fields are then filled, has the manager console store them. Once the input has ended
// every answer left is empty; on a terminal each prompt from then on ends its line. Returns 0 when
// the manager console stored them, -1 when a detail is missing or a value cannot be passed on (a
// message says which), and otherwise the failed command's wait status cut to 16 bits
// (StatusResult), after a line that says how it ended.
short setcustomerinfoIfesxists(customerData& cdata, std::FILE* in = stdin, std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_CUSTOMER_ENTRY_H
