/*
 * Wraps open_memstream: the stream grows buffer_ and updates size_ as it writes, so text flushes
 * first to make both current.
 */
#include "MemoryOutput.h"

#include <cstdlib>
#include <stdexcept>

MemoryOutput::MemoryOutput() : file_(open_memstream(&buffer_, &size_)) {
  if (file_ == nullptr) throw std::runtime_error("open_memstream failed");
}

MemoryOutput::~MemoryOutput() {
  std::fclose(file_);
  std::free(buffer_);
}

std::string MemoryOutput::text() {
  std::fflush(file_);
  return std::string(buffer_, size_);
}
