#include "LineReader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
}  // namespace

LineReader::LineReader(std::FILE* file, std::size_t piece_limit)
    : file_(file), piece_limit_(piece_limit), buffer_(std::max(kBlockSize, 2 * piece_limit)) {}

bool LineReader::Next(std::string_view& piece) {
  if (end_ - begin_ < piece_limit_ && !at_end_) Refill();
  if (begin_ == end_) return false;

  const char* start = buffer_.data() + begin_;
  const std::size_t available = std::min(end_ - begin_, piece_limit_);
  const void* line_end = std::memchr(start, '\n', available);
  const std::size_t length =
      line_end ? static_cast<std::size_t>(static_cast<const char*>(line_end) - start) + 1
               : available;
  piece = std::string_view(start, length);
  begin_ += length;
  return true;
}

void LineReader::Refill() {
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  // fread only returns short at the end of the file or on an error; both end the reading.
  const std::size_t wanted = buffer_.size() - end_;
  const std::size_t got = std::fread(buffer_.data() + end_, 1, wanted, file_);
  end_ += got;
  if (got < wanted) at_end_ = true;
}
