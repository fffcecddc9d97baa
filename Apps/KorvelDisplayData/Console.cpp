#include "Console.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "CustomerData.h"
#include "CustomerEntry.h"
#include "ExportedKeys.h"
#include "Interruption.h"
#include "JsonDocument.h"
#include "KeyDeletion.h"
#include "KeyImportReport.h"
#include "KeyStoreOverview.h"
#include "Metrics.h"
#include "MonitoringCheck.h"
#include "Output.h"
#include "PrintableName.h"
#include "ProductPaths.h"
#include "ReadNotices.h"
#include "RequestFile.h"
#include "Settings.h"
#include "Usage.h"
#include "WorkstationLock.h"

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
  SayLowEightBits("application", *application);
  SayLowEightBits("module", *module);
  if (const short locked = TakeWorkstationLock()) return locked;
  return deleteKey(*application, *module);
}

// Reads the customer details file into testdata, saying when it could not be read.
void ReadCustomerDetails() {
  if (getcustomerinfo(testdata) != 0) SayNotRead(kCustomerDetailsFile, CustomerDetailsPath());
}

enum class Action {
  kClosing,
  kHelp,
  kVersion,
  kReport,
  kDeletion,
  kRequestFile,
  kKeyStore,
  kEntry,
  kMetrics,
  kJson,
  kCheck
};

// The action an argument names, kClosing for one that lets the scan go on or is passed over.
Action ActionOf(const char* argument) {
  if (std::strcmp(argument, "--help") == 0) return Action::kHelp;
  if (std::strcmp(argument, "--version") == 0) return Action::kVersion;
  if (std::strcmp(argument, "--metrics") == 0) return Action::kMetrics;
  if (std::strcmp(argument, "--json") == 0) return Action::kJson;
  if (std::strcmp(argument, "--check") == 0) return Action::kCheck;
  switch (OptionLetter(argument)) {
    case 'r':
      return Action::kReport;
    case 'd':
      return Action::kDeletion;
    case 'w':
      return Action::kRequestFile;
    case 'k':
      return Action::kKeyStore;
    case 'S':
      return Action::kEntry;
    default:
      return Action::kClosing;
  }
}

// The argument that ends the scan, argc when none does, and its action.
struct Scan {
  int at = 0;
  Action action = Action::kClosing;
};

// An argument of the form -file<path>.
bool NamesExportedKeyFile(const char* argument) {
  return std::strstr(argument, "-file") != nullptr;
}

// Whether the arguments after the action's are its own: files to read, and the check's bounds.
bool TakesOperands(Action action) {
  return action == Action::kMetrics || action == Action::kJson || action == Action::kCheck;
}

// Scans the arguments left to right until one names an action: c sets toviewcustomerinfo, one
// holding "-file" names the exported key file. Appends to `ignored` the index of every argument
// the run does not use: those passed over, those after the one that ends the scan (but for
// the two numbers of -d, and what follows --metrics, --json or --check: their operands), and the
// -file arguments of a run that lists no exported key file (-c, or an action).
Scan ScanArguments(int argc, char* argv[], std::vector<int>& ignored) {
  Scan scan{argc, Action::kClosing};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (OptionLetter(argument) == 'c') {
      toviewcustomerinfo = true;
    } else if (NamesExportedKeyFile(argument)) {
      filename = argument + 5;  // the first five characters are dropped, whatever they are
    } else if (const Action action = ActionOf(argument); action != Action::kClosing) {
      scan = {i, action};
      break;
    } else {
      ignored.push_back(i);
    }
  }
  const int first_unused = scan.action == Action::kDeletion ? scan.at + 3
                           : TakesOperands(scan.action)     ? argc
                                                            : scan.at + 1;
  for (int i = first_unused; i < argc; ++i) ignored.push_back(i);
  if (scan.action != Action::kClosing || toviewcustomerinfo) {
    for (int i = 1; i < scan.at; ++i) {
      if (OptionLetter(argv[i]) != 'c' && NamesExportedKeyFile(argv[i])) ignored.push_back(i);
    }
    std::sort(ignored.begin(), ignored.end());
  }
  return scan;
}

// One line on standard error for each argument the run does not use, so that a mistyped option
// is not taken for a run that did what was meant.
void SayIgnored(char* argv[], const std::vector<int>& ignored) {
  for (const int i : ignored) {
    const std::string shown = PrintableName(argv[i]);
    const bool after_empty_file = std::strcmp(argv[i - 1], "-file") == 0;
    const bool unused_file = OptionLetter(argv[i]) != 'c' && NamesExportedKeyFile(argv[i]);
    PrintLine(stderr, "KorvelDisplayData: ignored argument '" + shown + "'; ",
              after_empty_file ? "a path goes right after -file, as in -file" + shown + "."
              : unused_file    ? std::string("an exported key file is listed only without -c and "
                                                "without an action.")
                               : std::string("--help lists the arguments."));
  }
}

// -S and -w hold back an interruption while their command runs; once it is reported, the
// console ends with the signal's status.
short EndUnlessInterrupted(short result) {
  const int signal = InterruptionSignal();
  return signal != 0 ? InterruptedResult(signal) : result;
}

}  // namespace

// The actions that run the manager console turn a closed output pipe into a failed write
// (FailWritesToClosedPipes), so that no command is stopped halfway; those that only print are
// ended by SIGPIPE's default action, quietly, as any filter is. A deletion records the
// operator's interruptions from its start, so that it can say where it stopped.
short RunConsole(int argc, char* argv[]) {
  std::vector<int> ignored;
  const Scan scan = ScanArguments(argc, argv, ignored);
  SayIgnored(argv, ignored);

  switch (scan.action) {
    case Action::kHelp:
      return printusage();
    case Action::kVersion:
      return printversion();
    case Action::kReport:
      if (DisplayKeyImportLog(kImportReportPath) != 0) SayNotRead(kImportReport, kImportReportPath);
      return 0;
    case Action::kDeletion:
      FailWritesToClosedPipes();
      CatchInterruptions();
      return RunDeletion(argc, argv, scan.at);
    case Action::kRequestFile: {
      FailWritesToClosedPipes();
      if (const short locked = TakeWorkstationLock()) return locked;
      customerData request_data;
      return EndUnlessInterrupted(generatereaquestfile(request_data));
    }
    case Action::kKeyStore:
      return listkeystore();
    case Action::kMetrics:
      return printmetrics(std::vector<std::string>(argv + scan.at + 1, argv + argc),
                          static_cast<std::int64_t>(std::time(nullptr)));
    case Action::kJson:
      return printjson(std::vector<std::string>(argv + scan.at + 1, argv + argc),
                       static_cast<std::int64_t>(std::time(nullptr)));
    case Action::kCheck:
      return printcheck(std::vector<std::string>(argv + scan.at + 1, argv + argc),
                        static_cast<std::int64_t>(std::time(nullptr)));
    case Action::kEntry:
      FailWritesToClosedPipes();
      if (const short locked = TakeWorkstationLock()) return locked;
      ReadCustomerDetails();
      return EndUnlessInterrupted(setcustomerinfoIfesxists(testdata));
    case Action::kClosing:
      break;
  }
  if (toviewcustomerinfo) {
    ReadCustomerDetails();
    testdata.printwithempy();
  } else {
    extractexportkeyinfo();
  }
  return 0;
}
