#ifndef KORVEL_TESTS_LIVE_CONSOLE_H
#define KORVEL_TESTS_LIVE_CONSOLE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "TempDir.h"

// A run of the test variant that a test talks to while it runs: it types on standard input
// and reads standard output as they go, on a pseudo-terminal or on two pipes, or one of each.
// The stand-in manager console ends every call with exit code 0.
class LiveConsole {
 public:
  enum class Channel {
    kPipes,
    kTerminal,        // standard input and output the same terminal
    kInputTerminal,   // standard input a terminal, standard output a pipe (`-S | tee log`)
    kOutputTerminal,  // standard input a pipe, standard output a terminal (`cmd | -S`)
  };

  LiveConsole(const std::vector<std::string>& args, Channel channel);
  // Kills the console if it still runs.
  ~LiveConsole();
  LiveConsole(const LiveConsole&) = delete;
  LiveConsole& operator=(const LiveConsole&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads the output until `text` has appeared after everything waited for before; false when
  // it has not within 20 seconds, or the console ended without it.
  bool WaitFor(const std::string& text);

  // Writes to the console's standard input.
  void Type(const std::string& text);
  // Ends the console's standard input (a pipe only).
  void CloseInput();

  // Reads to the end of the output and returns the exit status (-1 when it did not exit).
  int Finish();

  // Everything read from the output so far.
  const std::string& output() const { return output_; }

 private:
  bool ReadSome();

  TempDir io_;
  int input_ = -1;      // the console's standard input, our end
  int output_fd_ = -1;  // the console's standard output, our end
  pid_t pid_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
};

#endif  // KORVEL_TESTS_LIVE_CONSOLE_H
