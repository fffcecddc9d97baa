#include "ManagerConsole.h"

#include <sys/stat.h>

#include <cerrno>

#include "Output.h"
#include "ProductPaths.h"
#include "ShellRunner.h"
#include "ShellWord.h"

namespace {

CommandRunner g_runner = RunInPlaceOfShell;

std::string CommandPrefix() { return "sudo " + ShellWord(kManagerConsolePath); }

}  // namespace

std::optional<std::string> SetUserInfoCommand(const customerData& cdata) {
  for (const std::string* value :
       {&cdata.company_name, &cdata.first_name, &cdata.last_name, &cdata.email, &cdata.phone}) {
    if (!CanBeArgument(*value)) return std::nullopt;
  }
  // The first name is joined to its flag ("-fAnna"): the flag and the quoted value still make
  // one shell word.
  return CommandPrefix() + " --setUserInfo -c " + ShellWord(cdata.company_name) + " -f" +
         ShellWord(cdata.first_name) + " -l " + ShellWord(cdata.last_name) + " -e " +
         ShellWord(cdata.email) + " -p " + ShellWord(cdata.phone);
}

std::string ExportCommand() {
  return CommandPrefix() + " --export --exportFolder  " + ShellWord(kExportFolder);
}

std::optional<std::string> DeleteKeyCommand(std::int32_t application, std::int32_t module,
                                            std::string_view key) {
  if (!CanBeArgument(key)) return std::nullopt;
  return CommandPrefix() + " --delete -a " + std::to_string(application) + " -m " +
         std::to_string(module) + " -k " + ShellWord(key);
}

int RunManagerCommand(const std::string& command_line) {
  Flush(stdout);
  // Through sudo, a missing manager console looks like one that ran and failed; it is told apart
  // here. Any other outcome of the check (the file is there, or may not be looked at) runs it.
  struct stat manager_console {};
  if (stat(kManagerConsolePath, &manager_console) != 0 && errno == ENOENT) {
    return kManagerConsoleNotInstalled;
  }
  return g_runner(command_line);
}

CommandRunner SetCommandRunner(CommandRunner runner) {
  CommandRunner previous = g_runner;
  g_runner = runner;
  return previous;
}
