#include "Console.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CustomerData.h"
#include "CustomerEntry.h"
#include "ExportedKeys.h"
#include "KeyDeletion.h"
#include "KeyImportReport.h"
#include "Output.h"
#include "ProductPaths.h"
#include "RequestFile.h"
#include "Settings.h"

namespace {

// The argument's second character; '\0' for an argument too short to have one.
char OptionLetter(const char* argument) { return argument[0] == '\0' ? '\0' : argument[1]; }

// A number of the delete action: read like strtol base 10, narrowed to its low 32 bits.
std::int32_t ArgumentNumber(const char* text) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtol(text, nullptr, 10)));
}

short RunDeletion(int argc, char* argv[]) {
  // The numbers are always the second and third arguments, wherever the option stands.
  // Deleting is destructive, so missing numbers are never guessed.
  if (argc < 4) {
    PrintLine(stdout,
              "-d needs an application number and a module number: -d <application> <module>");
    return 2;
  }
  return deleteKey(ArgumentNumber(argv[2]), ArgumentNumber(argv[3]));
}

}  // namespace

short RunConsole(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char letter = OptionLetter(argument);
    if (letter == 'c') {
      toviewcustomerinfo = true;
    } else if (std::strstr(argument, "-file") != nullptr) {
      filename = argument + 5;  // the first five characters are dropped, whatever they are
    } else if (letter == 'r') {
      DisplayKeyImportLog(kImportReportPath);
      return 0;
    } else if (letter == 'd') {
      return RunDeletion(argc, argv);
    } else if (letter == 'w') {
      customerData request_data;
      return generatereaquestfile(request_data);
    } else if (letter == 'S') {
      getcustomerinfo(testdata);
      return setcustomerinfoIfesxists(testdata);
    }
  }

  if (toviewcustomerinfo) {
    getcustomerinfo(testdata);
    testdata.printwithempy();
  } else {
    extractexportkeyinfo();
  }
  return 0;
}
