// The key import report on any file content: the counts must always be consistent.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "KeyImportReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (DisplayKeyImportLog(file.Hold(data, size), out) != 0) __builtin_trap();
  std::fclose(out);
  long imported = 0;
  long total = 0;
  if (std::sscanf(text, "%ld out of %ld keys imported.\n", &imported, &total) != 2 ||
      imported < 0 || imported > total) {
    __builtin_trap();
  }
  std::free(text);
  return 0;
}
