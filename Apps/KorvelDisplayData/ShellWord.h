#ifndef KORVEL_DISPLAY_DATA_SHELL_WORD_H
#define KORVEL_DISPLAY_DATA_SHELL_WORD_H

#include <string>
#include <string_view>

// Writes `value` as exactly one word of a POSIX shell command line. A value made only of
// letters, digits and @ % + = : , . / _ - stays as it is; any other value is put in single
// quotes, each quote inside written as '\''; the empty value becomes ''.
// REQUIRES: `value` holds no NUL byte (no command-line argument can carry one).
std::string ShellWord(std::string_view value);

// Whether `value` can be passed whole as one argument, that is holds no NUL byte.
bool CanBeArgument(std::string_view value);

#endif  // KORVEL_DISPLAY_DATA_SHELL_WORD_H
