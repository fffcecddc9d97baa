#ifndef KORVEL_DISPLAY_DATA_REQUEST_FILE_H
#define KORVEL_DISPLAY_DATA_REQUEST_FILE_H

#include <cstdio>
#include <string>

#include "CustomerData.h"

// Reads the customer details file into `cdata`, checks that it holds the company name, last
// name and e-mail address, and has the manager console export the request file. Returns -2,
// -3 or -4 for a missing detail (the last one missing wins; no command is run), otherwise the
// export command's wait status cut to 16 bits: 0 on success, e.g. 256 for exit code 1 ("export
// return 256" is printed), -1 when no manager console is installed (which is said).
short generatereaquestfile(customerData& cdata, std::FILE* out = stdout);

// The same with the customer details file at `customer_file`.
short generatereaquestfile(customerData& cdata, const std::string& customer_file, std::FILE* out);

#endif  // KORVEL_DISPLAY_DATA_REQUEST_FILE_H
