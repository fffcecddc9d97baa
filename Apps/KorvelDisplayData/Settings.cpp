#include "Settings.h"

// customerpath and customerfile are defined with the other fixed paths (ProductPaths.cpp.in).
std::string CustomerDetailsPath() { return customerpath + customerfile; }

std::string filename;
bool toviewcustomerinfo = false;
customerData testdata;
