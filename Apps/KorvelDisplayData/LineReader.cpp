#include "LineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
}  // namespace

LineReader::LineReader(int fd, std::size_t piece_limit)
    : fd_(fd), piece_limit_(piece_limit), buffer_(std::max(kBlockSize, 2 * piece_limit)) {}

bool LineReader::Next(std::string_view& piece) {
  std::size_t searched = 0;  // bytes of the coming piece already known to hold no line end
  std::size_t length = 0;
  for (;;) {
    const std::size_t available = std::min(end_ - begin_, piece_limit_);
    const char* start = buffer_.data() + begin_;
    const void* line_end = std::memchr(start + searched, '\n', available - searched);
    if (line_end != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(line_end) - start) + 1;
      break;
    }
    if (available == piece_limit_ || at_end_) {
      length = available;
      break;
    }
    searched = available;
    Refill();
  }
  if (length == 0) return false;
  piece = std::string_view(buffer_.data() + begin_, length);
  begin_ += length;
  return true;
}

void LineReader::Refill() {
  // Only called while less than one piece is buffered, so the bytes moved are few.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  ssize_t got = 0;
  do {
    got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    at_end_ = true;  // the end of the file, or a read error, which ends it as well
    read_failed_ = got < 0;
  } else {
    end_ += static_cast<std::size_t>(got);
    any_read_ = true;
  }
}
