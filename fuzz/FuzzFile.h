#ifndef KORVEL_FUZZ_FUZZ_FILE_H
#define KORVEL_FUZZ_FUZZ_FILE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A file in memory whose content each fuzz run replaces; the readers open it by path like any
// other file.
class FuzzFile {
 public:
  FuzzFile() : fd_(memfd_create("korvel-fuzz", 0)) {
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~FuzzFile() { close(fd_); }

  // Replaces the content; returns the path to open.
  const std::string& Hold(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) __builtin_trap();
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
      if (n <= 0) __builtin_trap();
      written += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

#endif  // KORVEL_FUZZ_FUZZ_FILE_H
