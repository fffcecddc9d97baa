#ifndef KORVEL_TESTS_MEMORY_OUTPUT_H
#define KORVEL_TESTS_MEMORY_OUTPUT_H

#include <cstdio>
#include <string>

// A FILE* that writes into memory, for the readers' output parameter.
class MemoryOutput {
 public:
  MemoryOutput();
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  std::FILE* file() const { return file_; }
  // Everything written so far, byte for byte.
  std::string text();

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

#endif  // KORVEL_TESTS_MEMORY_OUTPUT_H
