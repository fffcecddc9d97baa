#ifndef KORVEL_DISPLAY_DATA_LINE_READER_H
#define KORVEL_DISPLAY_DATA_LINE_READER_H

#include <cstddef>
#include <string_view>
#include <vector>

// Reads a text file in the pieces that fgets would return for a line buffer of
// `piece_limit + 1` bytes: a piece ends after a line end, after `piece_limit` bytes, or at the
// end of the file, so a longer line arrives as several pieces. Unlike fgets, a piece keeps its
// exact length, NUL bytes included. A read error ends the file like its end does.
//
// Like fgets, the reader asks for more only while the piece is not complete, one read call at
// a time, so a line from a pipe is handed over as soon as it has arrived.
class LineReader {
 public:
  // Does not take ownership of `fd`, which must stay open while the reader is used.
  LineReader(int fd, std::size_t piece_limit);

  // Sets `piece` to the next piece and returns true, or returns false at the end of the file.
  // The piece stays valid until the next call.
  bool Next(std::string_view& piece);

  // Whether a read error came before any byte could be read: the file could not be read at all
  // (a folder, say), which an empty file is not. A later read error only ends the file.
  bool NothingReadable() const { return read_failed_ && !any_read_; }

 private:
  void Refill();

  int fd_;
  std::size_t piece_limit_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool read_failed_ = false;
  bool any_read_ = false;
};

#endif  // KORVEL_DISPLAY_DATA_LINE_READER_H
