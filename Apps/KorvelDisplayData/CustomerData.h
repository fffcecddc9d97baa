#ifndef KORVEL_DISPLAY_DATA_CUSTOMER_DATA_H
#define KORVEL_DISPLAY_DATA_CUSTOMER_DATA_H

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

// The customer's contact details. Fields are bytes, no encoding assumed; an empty field means
// the detail is missing.
class customerData {
 public:
  std::string company_name;
  std::string last_name;
  std::string first_name;
  std::string email;
  std::string phone;

  // Writes the five fields, one labelled line each (company, last name, first name, e-mail,
  // phone), or the field's empty form when it is empty.
  void printwithempy(std::FILE* out = stdout) const;
};

// Reads the customer details file into `cdata`. Only the fields found are written; the others
// keep their values. Returns 0 when the file was read to its end and -2 when it cannot be
// opened or its first read fails (a folder). Prints nothing. The path defaults to customerpath
// followed by customerfile.
short getcustomerinfo(customerData& cdata);
short getcustomerinfo(customerData& cdata, const std::string& path);

// Whether a detail is filled in: it holds something besides blanks. One of blanks only is
// missing, as --metrics, --json and --check count it.
bool FilledIn(const std::string& detail);

// A detail by the name the documents and metrics give it.
struct NamedDetail {
  std::string_view name;
  std::string customerData::*field;
};

// The five details in the order -S asks for them.
extern const std::array<NamedDetail, 5> kDetailsInEntryOrder;

#endif  // KORVEL_DISPLAY_DATA_CUSTOMER_DATA_H
