#ifndef KORVEL_DISPLAY_DATA_MANAGER_CONSOLE_H
#define KORVEL_DISPLAY_DATA_MANAGER_CONSOLE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CustomerData.h"

// The command lines of the manager console, the program that makes every change to the
// workstation's key and customer data. Each is run through the shell with sudo in front.
// Every value goes on the line as one shell word (ShellWord.h); for plain values the line is
// exactly the concatenation of the fixed pieces and the values.

// "--setUserInfo" with the five customer details; nothing when a value holds a NUL byte.
std::optional<std::string> SetUserInfoCommand(const customerData& cdata);

// "--export" of the request file into the export folder.
std::string ExportCommand();

// "--delete" of one key; the numbers are written as %d renders them. Nothing when the key
// holds a NUL byte.
std::optional<std::string> DeleteKeyCommand(std::int32_t application, std::int32_t module,
                                            std::string_view key);

// What RunManagerCommand returns, instead of a wait status, when there is no file at the manager
// console's fixed path: nothing was run.
inline constexpr int kManagerConsoleNotInstalled = -2;

// Runs a command line and returns its wait status as system() reports it (-1: not started), or
// kManagerConsoleNotInstalled. Standard output is flushed first so the console's lines come
// before the manager console's.
int RunManagerCommand(const std::string& command_line);

// The runner behind RunManagerCommand; RunInPlaceOfShell (ShellRunner.h) unless a test or fuzz
// target installs its own. Returns the runner it replaces.
using CommandRunner = int (*)(const std::string& command_line);
CommandRunner SetCommandRunner(CommandRunner runner);

#endif  // KORVEL_DISPLAY_DATA_MANAGER_CONSOLE_H
