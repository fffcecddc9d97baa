// The exported key listing on any file content.
#include <cstdio>

#include "ExportedKeys.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (extractexportkeyinfo(file.Hold(data, size), sink) != 0) __builtin_trap();
  return 0;
}
