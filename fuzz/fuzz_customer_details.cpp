// The customer details reader and its display on any file content.
#include <cstdio>

#include "CustomerData.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  static std::FILE* sink = std::fopen("/dev/null", "w");
  customerData record;
  if (getcustomerinfo(record, file.Hold(data, size)) != 0) __builtin_trap();
  record.printwithempy(sink);
  return 0;
}
