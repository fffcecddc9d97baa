#include "ExportedKeys.h"

#include <string_view>

#include "InputFile.h"
#include "LineReader.h"
#include "Output.h"
#include "PrintableName.h"
#include "ReadNotices.h"
#include "Settings.h"
#include "TaggedValue.h"

namespace {

constexpr std::size_t kPieceLimit = 255;  // a 256-byte line buffer
constexpr std::string_view kSeparator = "----------------------------";

struct ValueElement {
  std::string_view open;
  std::string_view close;
  std::string_view label;
};

// Tested in this order: the first opening tag found in a line decides what it prints.
constexpr ValueElement kValueElements[] = {
    {"<key_nb>", "</key_nb>", "key number:"},
    {"<application>", "</application>", "Application Name:"},
    {"<application_ID>", "</application_ID>", "Application ID:"},
    {"<module>", "</module>", "module:"},
    {"<module_ID>", "</module_ID>", "module ID:"},
    {"<start_date>", "</start_date>", "start date:"},
    {"<computer_name>", "</computer_name>", "computer name:"},
    {"<expiration_date>", "</expiration_date>", "expiration date:"},
    {"<key_id>", "</key_id>", "key ID:"},
};

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// Prints the first value element of the table that the line holds, the value made printable
// when `out` is a terminal; false when the line holds none.
bool PrintValueElement(std::string_view line, std::FILE* out, bool terminal) {
  for (const ValueElement& element : kValueElements) {
    if (const std::optional<std::string_view> value =
            TaggedValue(line, element.open, element.close)) {
      if (terminal) {
        PrintLine(out, element.label, PrintableName(*value));
      } else {
        PrintLine(out, element.label, *value);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

short extractexportkeyinfo(std::FILE* out) {
  if (filename.empty()) {
    SayNoExportedKeyFileNamed();
    return -2;
  }
  return extractexportkeyinfo(filename, out);
}

short extractexportkeyinfo(const std::string& path, std::FILE* out) {
  const UniqueFd file = OpenTextFile(path);
  if (!file) {
    SayNotRead(kExportedKeyFile, path);
    return -2;
  }

  LineReader reader(file.get(), kPieceLimit);
  std::string_view line;
  bool keys_found = false;
  while (!keys_found && reader.Next(line)) keys_found = Contains(line, "<keys>");
  if (reader.NothingReadable()) {
    SayNotRead(kExportedKeyFile, path);
    return -2;
  }
  if (!keys_found) {
    SayNoKeysLine(path);
    return 0;
  }

  // Right after "<keys>" the listing counts as inside a key, so values before the first
  // "<key>" are printed too. After a key's closing line, lines are skipped up to a "<key>".
  bool inside_key = true;
  const bool terminal = IsTerminal(out);
  while (reader.Next(line)) {
    if (!inside_key && !Contains(line, "<key>")) continue;
    // Only a line that closes a key and prints no value leads out of the key.
    if (!PrintValueElement(line, out, terminal) && Contains(line, "</key>")) {
      PrintLine(out, kSeparator);
      inside_key = false;
    } else {
      inside_key = true;
    }
  }
  return 0;
}
