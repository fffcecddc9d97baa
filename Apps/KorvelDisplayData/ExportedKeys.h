#ifndef KORVEL_DISPLAY_DATA_EXPORTED_KEYS_H
#define KORVEL_DISPLAY_DATA_EXPORTED_KEYS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "InputFile.h"

// Lists the exported key file named by the setting `filename`: one labelled line per value
// element and a separator line after each key. Returns -2 when no file is named or it cannot be
// opened or read (nothing printed) and 0 when it was read to its end. What could not be read,
// and a file without a "<keys>" line, is said on standard error (ReadNotices.h).
short extractexportkeyinfo(std::FILE* out = stdout);

// The same listing for the file at `path`.
short extractexportkeyinfo(const std::string& path, std::FILE* out);

// The value elements of a key, in the order the listing tests for them.
enum ExportedKeyField : std::size_t {
  kKeyNumber,
  kApplicationName,
  kApplicationId,
  kModuleName,
  kModuleId,
  kStartDate,
  kComputerName,
  kExpirationDate,
  kKeyId,
  kExportedKeyFieldCount
};

// What the listing finds in an exported key file, in the order of the file.
class ExportedKeyVisitor {
 public:
  virtual ~ExportedKeyVisitor() = default;
  // One value element: its field, its label ("key number:") and its value as the listing
  // prints it (up to its closing tag, or the rest of the piece with its line end).
  virtual void Value(ExportedKeyField field, std::string_view label, std::string_view value) = 0;
  // A key's closing line: the listing's separator.
  virtual void KeyEnd() = 0;
};

// How far ReadExportedKeys got.
enum class ExportedKeysRead { kRead, kNoKeysLine, kNotRead };

// Reads the exported key file at `path` (any kind of file: the listing may be given a pipe) as
// the listing does and hands `visitor` what it finds. Says nothing itself.
ExportedKeysRead ReadExportedKeys(const std::string& path, ExportedKeyVisitor& visitor);
// The same, of a file already open, read from where it stands.
ExportedKeysRead ReadExportedKeys(const UniqueFd& file, ExportedKeyVisitor& visitor);

#endif  // KORVEL_DISPLAY_DATA_EXPORTED_KEYS_H
