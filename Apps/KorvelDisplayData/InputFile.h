#ifndef KORVEL_DISPLAY_DATA_INPUT_FILE_H
#define KORVEL_DISPLAY_DATA_INPUT_FILE_H

#include <string>

// An open file descriptor for reading, closed when the object ends. Empty when the file could
// not be opened.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens a text file for reading, whatever kind of file it is (the exported key listing may be
// given a pipe). Empty when it cannot be opened.
UniqueFd OpenTextFile(const std::string& path);

// Opens a text file that must be a regular file. The open itself never blocks (a named pipe
// planted at the path is opened and then refused), and the kind is checked on what was opened,
// not looked up again by name. Empty when the path cannot be opened or is no regular file.
UniqueFd OpenRegularTextFile(const std::string& path);

#endif  // KORVEL_DISPLAY_DATA_INPUT_FILE_H
