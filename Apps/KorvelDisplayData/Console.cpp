#include "Console.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "CustomerData.h"
#include "CustomerEntry.h"
#include "ExportedKeys.h"
#include "KeyDeletion.h"
#include "KeyImportReport.h"
#include "KeyStoreOverview.h"
#include "Output.h"
#include "ProductPaths.h"
#include "RequestFile.h"
#include "Settings.h"
#include "Usage.h"

namespace {

// The argument's second character; '\0' for an argument too short to have one.
char OptionLetter(const char* argument) { return argument[0] == '\0' ? '\0' : argument[1]; }

// A number of the delete action, read whole by strtol base 10 (leading white space and one
// sign allowed, at least one digit, nothing after the digits) and narrowed to its low 32 bits.
// Nothing when the text is not such a number or lies beyond what strtol can read.
std::optional<std::int32_t> ArgumentNumber(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

// Deletion with the two arguments that follow the option, argv[at]. Deleting is destructive,
// so numbers that are missing or not read whole are never guessed: nothing runs.
short RunDeletion(int argc, char* argv[], int at) {
  std::optional<std::int32_t> application;
  std::optional<std::int32_t> module;
  if (at + 2 < argc) {
    application = ArgumentNumber(argv[at + 1]);
    module = ArgumentNumber(argv[at + 2]);
  }
  if (!application || !module) {
    PrintLine(stdout,
              "-d needs an application number and a module number: -d <application> <module> "
              "(-k lists them)");
    return 2;
  }
  return deleteKey(*application, *module);
}

}  // namespace

// The actions that run the manager console turn a closed output pipe into a failed write
// (FailWritesToClosedPipes), so that no command is stopped halfway; those that only print are
// ended by SIGPIPE's default action, quietly, as any filter is.
short RunConsole(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char letter = OptionLetter(argument);
    if (letter == 'c') {
      toviewcustomerinfo = true;
    } else if (std::strstr(argument, "-file") != nullptr) {
      filename = argument + 5;  // the first five characters are dropped, whatever they are
    } else if (std::strcmp(argument, "--help") == 0) {
      return printusage();
    } else if (std::strcmp(argument, "--version") == 0) {
      return printversion();
    } else if (letter == 'r') {
      DisplayKeyImportLog(kImportReportPath);
      return 0;
    } else if (letter == 'd') {
      FailWritesToClosedPipes();
      return RunDeletion(argc, argv, i);
    } else if (letter == 'w') {
      FailWritesToClosedPipes();
      customerData request_data;
      return generatereaquestfile(request_data);
    } else if (letter == 'k') {
      return listkeystore();
    } else if (letter == 'S') {
      FailWritesToClosedPipes();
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
