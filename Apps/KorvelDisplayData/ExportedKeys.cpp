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
  ExportedKeyField field;
  std::string_view open;
  std::string_view close;
  std::string_view label;
};

// Tested in this order: the first opening tag found in a line decides what it prints.
constexpr ValueElement kValueElements[] = {
    {kKeyNumber, "<key_nb>", "</key_nb>", "key number:"},
    {kApplicationName, "<application>", "</application>", "Application Name:"},
    {kApplicationId, "<application_ID>", "</application_ID>", "Application ID:"},
    {kModuleName, "<module>", "</module>", "module:"},
    {kModuleId, "<module_ID>", "</module_ID>", "module ID:"},
    {kStartDate, "<start_date>", "</start_date>", "start date:"},
    {kComputerName, "<computer_name>", "</computer_name>", "computer name:"},
    {kExpirationDate, "<expiration_date>", "</expiration_date>", "expiration date:"},
    {kKeyId, "<key_id>", "</key_id>", "key ID:"},
};

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// Hands `visitor` the first value element of the table that the line holds; false when it
// holds none.
bool VisitValueElement(std::string_view line, ExportedKeyVisitor& visitor) {
  for (const ValueElement& element : kValueElements) {
    if (const std::optional<std::string_view> value =
            TaggedValue(line, element.open, element.close)) {
      visitor.Value(element.field, element.label, *value);
      return true;
    }
  }
  return false;
}

// The listing itself: each value on its labelled line, made printable on a terminal.
class ListingPrinter : public ExportedKeyVisitor {
 public:
  explicit ListingPrinter(std::FILE* out) : out_(out), terminal_(IsTerminal(out)) {}
  void Value(ExportedKeyField /*field*/, std::string_view label, std::string_view value) override {
    if (terminal_) {
      PrintLine(out_, label, PrintableName(value));
    } else {
      PrintLine(out_, label, value);
    }
  }
  void KeyEnd() override { PrintLine(out_, kSeparator); }

 private:
  std::FILE* out_;
  bool terminal_;
};

}  // namespace

short extractexportkeyinfo(std::FILE* out) {
  if (filename.empty()) {
    SayNoExportedKeyFileNamed();
    return -2;
  }
  return extractexportkeyinfo(filename, out);
}

short extractexportkeyinfo(const std::string& path, std::FILE* out) {
  ListingPrinter printer(out);
  const ExportedKeysRead read = ReadExportedKeys(path, printer);
  if (read == ExportedKeysRead::kNotRead) {
    SayNotRead(kExportedKeyFile, path);
    return -2;
  }
  if (read == ExportedKeysRead::kNoKeysLine) SayNoKeysLine(path);
  return 0;
}

ExportedKeysRead ReadExportedKeys(const std::string& path, ExportedKeyVisitor& visitor) {
  const UniqueFd file = OpenTextFile(path);
  if (!file) return ExportedKeysRead::kNotRead;
  return ReadExportedKeys(file, visitor);
}

ExportedKeysRead ReadExportedKeys(const UniqueFd& file, ExportedKeyVisitor& visitor) {
  LineReader reader(file.get(), kPieceLimit);
  std::string_view line;
  bool keys_found = false;
  while (!keys_found && reader.Next(line)) keys_found = Contains(line, "<keys>");
  if (reader.NothingReadable()) return ExportedKeysRead::kNotRead;
  if (!keys_found) return ExportedKeysRead::kNoKeysLine;

  // Right after "<keys>" the listing counts as inside a key, so values before the first
  // "<key>" are printed too. After a key's closing line, lines are skipped up to a "<key>".
  bool inside_key = true;
  while (reader.Next(line)) {
    if (!inside_key && !Contains(line, "<key>")) continue;
    // Only a line that closes a key and prints no value leads out of the key.
    if (!VisitValueElement(line, visitor) && Contains(line, "</key>")) {
      visitor.KeyEnd();
      inside_key = false;
    } else {
      inside_key = true;
    }
  }
  return ExportedKeysRead::kRead;
}
