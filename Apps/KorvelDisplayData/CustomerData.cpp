/*
 * Reads the customer details file and prints the details. getcustomerinfo skips lines until one
 * holds "customer_info". After that it takes up to five lines that hold a field tag; each sets the
 * field whose tag comes first in kFieldTags. It then reads the rest of the file. printwithempy
 * writes the five fields, run through PrintableName only for a terminal. kDetailsInEntryOrder
 * names the same fields in the order -S asks for them.
 */
#include "CustomerData.h"

#include <string_view>

#include "InputFile.h"
#include "LineReader.h"
#include "Output.h"
#include "PrintableName.h"
#include "Settings.h"
#include "TaggedValue.h"

namespace {

constexpr std::size_t kPieceLimit = 255;  // a 256-byte line buffer
// Each tagged line counts, duplicates too, so a field given twice leaves room for only four
// distinct fields.
constexpr int kFieldLinesTaken = 5;

struct FieldTags {
  // A pointer to member, so one loop can set any of the five fields.
  std::string customerData::*field;
  std::string_view open;
  std::string_view close;
};

// Tested in this order: the first opening tag found in a line decides its field.
constexpr FieldTags kFieldTags[] = {
    {&customerData::company_name, "<company_name>", "</company_name>"},
    {&customerData::last_name, "<last_name>", "</last_name>"},
    {&customerData::first_name, "<first_name>", "</first_name>"},
    {&customerData::email, "<email>", "</email>"},
    {&customerData::phone, "<phone>", "</phone>"},
};

// Sets the field whose opening tag the line holds; returns false when it holds none.
bool TakeFieldLine(std::string_view line, customerData& cdata) {
  for (const FieldTags& tags : kFieldTags) {
    if (const std::optional<std::string_view> value = TaggedValue(line, tags.open, tags.close)) {
      // The value replaces the field, so a later line with the same tag wins.
      cdata.*tags.field = std::string(*value);
      return true;
    }
  }
  return false;
}

}  // namespace

void customerData::printwithempy(std::FILE* out) const {
  struct Row {
    // This refers to the object's own field, so the rows are valid only during the call.
    const std::string& value;
    std::string_view label;
    std::string_view empty_form;
  };
  const Row rows[] = {
      {company_name, "company_name=", "company name(<empty>)"},
      {last_name, "last name=", "last name(<empty>)"},
      {first_name, "first name=", "first name(<empty>)"},
      {email, "email=", "email(<empty>)"},
      {phone, "phone=", "phone(<empty>)"},
  };
  // Decided once, so every row is shown the same way.
  const bool terminal = IsTerminal(out);
  for (const Row& row : rows) {
    if (row.value.empty()) {
      PrintLine(out, row.empty_form);
    } else {
      PrintLine(out, row.label, terminal ? PrintableName(row.value) : row.value);
    }
  }
}

short getcustomerinfo(customerData& cdata) { return getcustomerinfo(cdata, CustomerDetailsPath()); }

short getcustomerinfo(customerData& cdata, const std::string& path) {
  const UniqueFd file = OpenTextFile(path);
  // The file cannot be opened.
  if (!file) return -2;

  LineReader reader(file.get(), kPieceLimit);
  std::string_view line;
  bool marker_found = false;
  // The marker line itself is not searched for fields. Without a marker, the whole file is read
  // and no field changes.
  while (!marker_found && reader.Next(line)) {
    marker_found = line.find("customer_info") != std::string_view::npos;
  }
  if (reader.NothingReadable()) return -2;
  int taken = 0;
  // Stops after five tagged lines even when more follow; lines without a tag are passed over.
  while (taken < kFieldLinesTaken && reader.Next(line)) {
    if (TakeFieldLine(line, cdata)) ++taken;
  }
  // The rest of the file is read through unlooked-at, as the file is always read to its end.
  while (reader.Next(line)) {
  }
  return 0;
}

bool FilledIn(const std::string& detail) {
  // Blanks are space, tab, newline, vertical tab, form feed and carriage return. An empty detail
  // counts as not filled in.
  return detail.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
}

const std::array<NamedDetail, 5> kDetailsInEntryOrder = {{
    {"company_name", &customerData::company_name},
    {"first_name", &customerData::first_name},
    {"last_name", &customerData::last_name},
    {"email", &customerData::email},
    {"phone", &customerData::phone},
}};
