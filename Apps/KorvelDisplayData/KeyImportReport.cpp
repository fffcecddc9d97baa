#include "KeyImportReport.h"

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "InputFile.h"
#include "LineReader.h"
#include "Output.h"

namespace {

constexpr std::size_t kPieceLimit = 1023;  // a 1024-byte line buffer
constexpr std::string_view kMember = "ImportSucceed";
// The value starts 16 characters after the member name's first letter: the 13 letters, the
// closing quote, the colon and one blank.
constexpr std::size_t kValueOffset = 16;
constexpr std::string_view kNotImported = "false";

// Whether the entry whose member name starts at `at` marks an imported key: its value's first
// five characters are not "false". Only the characters inside the piece are looked at. When
// the piece ends before five characters, the entry counts as imported only if the characters
// that are there already differ from "false"; a value that cannot be seen, or whose visible
// part could still be "false", is not claimed as imported.
bool IsImported(std::string_view piece, std::size_t at) {
  const std::size_t value_begin = at + kValueOffset;
  const std::string_view visible =
      value_begin < piece.size() ? piece.substr(value_begin, kNotImported.size()) : "";
  return visible != kNotImported.substr(0, visible.size());
}

}  // namespace

bool CountKeyImport(const std::string& path, ImportCounts& counts) {
  // The report lies in a folder everyone can write: only a regular file is read, so a pipe or
  // device planted at its path can neither hang nor flood the console.
  const UniqueFd file = OpenRegularTextFile(path);
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0) return false;

  ImportCounts counted;
  counted.modified = status.st_mtime;
  counted.owner = status.st_uid;
  LineReader reader(file.get(), kPieceLimit);
  std::string_view piece;
  while (reader.Next(piece)) {
    // Each piece is scanned by itself; a member name cut by a piece boundary is not counted.
    for (std::size_t at = piece.find(kMember); at != std::string_view::npos;
         at = piece.find(kMember, at + 1)) {
      ++counted.total;
      if (IsImported(piece, at)) ++counted.imported;
    }
  }
  if (reader.NothingReadable()) return false;
  counts = counted;
  return true;
}

short DisplayKeyImportLog(const std::string& path, std::FILE* out) {
  ImportCounts counts;
  if (!CountKeyImport(path, counts)) return -2;
  PrintLine(out, std::to_string(counts.imported) + " out of " + std::to_string(counts.total),
            " keys imported.");
  return 0;
}
