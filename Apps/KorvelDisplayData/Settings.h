#ifndef KORVEL_DISPLAY_DATA_SETTINGS_H
#define KORVEL_DISPLAY_DATA_SETTINGS_H

#include <string>

#include "CustomerData.h"

// Process-wide settings. They are built before main runs and live until the process ends;
// only the command-line scan and the actions it starts change the mutable ones.

// Folder of the customer details file, ending with a slash (fixed at build time).
extern const std::string customerpath;
// Name of the customer details file within customerpath.
extern const std::string customerfile;
// The customer details file's path: the one place the two are joined.
std::string CustomerDetailsPath();
// Exported key file to list; set by a "-file" argument, empty otherwise.
extern std::string filename;
// Set by the "c" option: the closing action shows the customer details.
extern bool toviewcustomerinfo;
// Customer record of the -c and -S actions.
extern customerData testdata;

#endif  // KORVEL_DISPLAY_DATA_SETTINGS_H
