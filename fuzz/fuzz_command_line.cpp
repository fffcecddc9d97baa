// The command-line scan and every action, with the manager console runner replaced by a
// recorder. Each recorded command line must split, as the shell splits it, into exactly the
// words of its command, every value one intact word; no character may reach the shell
// unquoted that it would read as syntax.
//
// Input: the arguments separated by NUL bytes, then a 0x01 byte, then standard input.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "KeyStorePaths.h"
#include "ManagerConsole.h"
#include "ProductPaths.h"
#include "Settings.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

const std::vector<std::string> kStoredKeys = {
    "PLAIN-KEY", "two words", "it's",     "$(touch x)", "`id`",
    "a;b|c&d",   "line\nend", "\xff\xfe", "-k",         "'\\''",
};

std::vector<std::string> g_recorded;

int Record(const std::string& command_line) {
  g_recorded.push_back(command_line);
  return 0;
}

bool IsPlain(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

// Splits a command line as the shell would, accepting only plain characters, blanks, single
// quotes and \' outside quotes; anything else outside quotes is a defect.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) __builtin_trap();
      word.append(line, i + 1, close - i - 1);
      i = close;
      in_word = true;
    } else if (c == '\\') {
      if (i + 1 >= line.size() || line[i + 1] != '\'') __builtin_trap();
      word += '\'';
      ++i;
      in_word = true;
    } else {
      if (!IsPlain(c)) __builtin_trap();
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// A number of the delete action as the console must read it: whole, base 10, narrowed to its
// low 32 bits. Empty when the text is no such number, and then no command may run.
std::string WholeDecimal(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return "";
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
}

// The position of the argument that ends the scan with an action; 0 when none does.
std::size_t ActionArgument(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const char letter = args[i].empty() ? '\0' : args[i][1];
    if (letter == 'c' || args[i].find("-file") != std::string::npos) continue;
    if (std::string_view("rdwSk").find(letter) != std::string_view::npos && letter != '\0') {
      return i;
    }
    if (args[i] == "--help" || args[i] == "--version") return i;
  }
  return 0;
}

void Check(const std::string& line, const std::vector<std::string>& args) {
  const std::vector<std::string> w = SplitWords(line);
  if (w.size() < 3 || w[0] != "sudo" || w[1] != kManagerConsolePath) __builtin_trap();
  if (w[2] == "--setUserInfo") {
    const customerData& d = testdata;
    const std::vector<std::string> expected = {"sudo",
                                               kManagerConsolePath,
                                               "--setUserInfo",
                                               "-c",
                                               d.company_name,
                                               "-f" + d.first_name,
                                               "-l",
                                               d.last_name,
                                               "-e",
                                               d.email,
                                               "-p",
                                               d.phone};
    if (w != expected) __builtin_trap();
  } else if (w[2] == "--export") {
    if (line.find("--exportFolder  ") == std::string::npos ||
        w != std::vector<std::string>{"sudo", kManagerConsolePath, "--export", "--exportFolder",
                                      kExportFolder}) {
      __builtin_trap();
    }
  } else if (w[2] == "--delete") {
    // The numbers are the two arguments after the option, and both must have been read whole.
    const std::size_t option = ActionArgument(args);
    if (option == 0 || option + 2 >= args.size() || args[option][1] != 'd') __builtin_trap();
    const std::string application = WholeDecimal(args[option + 1]);
    const std::string module = WholeDecimal(args[option + 2]);
    if (application.empty() || module.empty() || w.size() != 9 || w[3] != "-a" ||
        w[4] != application || w[5] != "-m" || w[6] != module || w[7] != "-k" ||
        std::find(kStoredKeys.begin(), kStoredKeys.end(), w[8]) == kStoredKeys.end()) {
      __builtin_trap();
    }
  } else {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteFile(CustomerDetailsPath(), CustomerFileText(CompleteCustomer()));
  WriteFile(KeyStoreFilePath(), KeyStoreWithModule("71", "10", kStoredKeys));
  WriteFile(kImportReportPath, "{\"ImportSucceed\": true}\n");
  // The manager console is there; the recording runner stands in for running it.
  std::filesystem::create_directories(std::filesystem::path(kManagerConsolePath).parent_path());
  WriteFile(kManagerConsolePath, "");
  // Exported key files are named relative to an empty working folder.
  const std::filesystem::path work = std::filesystem::path(customerpath).parent_path() / "work";
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  SetCommandRunner(Record);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\x01');
  const std::string arg_block = input.substr(0, split);
  const std::string stdin_text = split == std::string::npos ? "" : input.substr(split + 1);

  std::vector<std::string> args = {"KorvelDisplayData"};
  for (std::size_t at = 0; args.size() < 16;) {
    const std::size_t end = arg_block.find('\0', at);
    args.push_back(arg_block.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (const std::string& arg : args) {
    // Exported key files may only be named inside the working folder: no path may lead to a
    // device that never ends.
    const std::size_t file = arg.find("-file");
    if (file != std::string::npos && arg.find('/', 5) != std::string::npos) return 0;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  filename.clear();
  toviewcustomerinfo = false;
  testdata = customerData();
  g_recorded.clear();
  std::FILE* input_stream =
      stdin_text.empty() ? std::fopen("/dev/null", "r")
                         : fmemopen(const_cast<char*>(stdin_text.data()), stdin_text.size(), "r");
  std::FILE* saved_stdin = stdin;
  stdin = input_stream;
  RunConsole(static_cast<int>(args.size()), argv.data());
  stdin = saved_stdin;
  std::fclose(input_stream);

  for (const std::string& line : g_recorded) Check(line, args);
  return 0;
}
