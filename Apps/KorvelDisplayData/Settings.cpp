#include "Settings.h"

// customerpath is defined with the other build-time paths (ProductPaths.cpp.in).
const std::string customerfile = "userinfo.xml";
std::string filename;
bool toviewcustomerinfo = false;
customerData testdata;
