/*
 * Checks that the customer record holds three required details, then has the manager console
 * export the request file and turns its wait status into a short result. kRequiredDetails pairs a
 * member pointer with its message and code, so each check is one table row. Every missing detail
 * is printed, and no command runs while any is missing.
 */
#include "RequestFile.h"

#include <string>
#include <string_view>

#include "CommandStatus.h"
#include "ManagerConsole.h"
#include "Output.h"
#include "ReadNotices.h"
#include "Settings.h"

namespace {

struct RequiredDetail {
  std::string customerData::*field;
  std::string_view missing_message;
  short result;
};

constexpr RequiredDetail kRequiredDetails[] = {
    {&customerData::company_name,
     "Company name is not filled in, please run option 1 before generating the request file.", -2},
    {&customerData::last_name,
     "last name is not filled in, please run option 1 before generating the request file.", -3},
    {&customerData::email,
     "email is not filled in, please run option 1 before generating the request file.", -4},
};

}  // namespace

short generatereaquestfile(customerData& cdata, std::FILE* out) {
  return generatereaquestfile(cdata, CustomerDetailsPath(), out);
}

short generatereaquestfile(customerData& cdata, const std::string& customer_file, std::FILE* out) {
  // A details file that cannot be read is only reported. The checks below then run on whatever
  // cdata already holds.
  if (getcustomerinfo(cdata, customer_file) != 0) SayNotRead(kCustomerDetailsFile, customer_file);

  short result = 0;
  // All rows are checked, not just the first missing one. For example, with last name and email
  // both empty, both lines are printed and -4 is returned.
  for (const RequiredDetail& detail : kRequiredDetails) {
    if ((cdata.*detail.field).empty()) {
      PrintLine(out, detail.missing_message);
      result = detail.result;
    }
  }
  if (result != 0) return result;

  const int status = RunManagerCommand(ExportCommand());
  result = StatusResult(status);
  // This failure goes to `out` only. Other failures print the number to `out` and the reason to
  // standard error.
  if (status == kManagerConsoleNotInstalled) {
    PrintLine(out, "Error, can not export the request file, the manager console ",
              DescribeCommandEnd(status) + ".");
  } else if (result != 0) {
    PrintLine(out, "export return ", std::to_string(result));
    PrintLine(stderr, "Error, can not export the request file, the manager console ",
              DescribeCommandEnd(status) + ".");
  }
  return result;
}
