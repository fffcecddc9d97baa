#ifndef KORVEL_DISPLAY_DATA_CUSTOMER_DATA_H
#define KORVEL_DISPLAY_DATA_CUSTOMER_DATA_H

#include <cstdio>
#include <string>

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

#endif  // KORVEL_DISPLAY_DATA_CUSTOMER_DATA_H
