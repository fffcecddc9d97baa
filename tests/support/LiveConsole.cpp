/*
 * Starts the console in a child process with its standard input and output on pipes or a
 * pseudo-terminal, and lets a test type input and collect output as it comes. The constructor
 * builds the ConsoleExec before forking, so the child only has to wire its descriptors and call
 * Run. WaitFor and Finish both pull output through ReadSome, which waits up to a second and
 * appends what arrives to output_, while seen_ marks where the next WaitFor search begins. Finish
 * reaps the child; the destructor closes our ends and kills a child that still runs.
 */
#include "LiveConsole.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "ConsoleRun.h"

LiveConsole::LiveConsole(const std::vector<std::string>& args, Channel channel) {
  // The call count file lies in io_, a fresh folder for each LiveConsole, so it is new for each
  // run as ConsoleEnvironment requires.
  const ConsoleExec exec(args, "0", io_.path() + "/calls");
  if (channel == Channel::kTerminal) {
    int terminal = -1;
    // forkpty gives the child a new session with the terminal's slave side as standard input,
    // output and error, and gives the parent the master side in `terminal`.
    pid_ = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid_ == 0) exec.Run();
    input_ = terminal;
    // The dup gives reading its own descriptor, so CloseInput can close input_ while reads go on.
    output_fd_ = dup(terminal);
    return;
  }
  // The console's ends and ours: a pipe each way, one of them replaced by a terminal.
  int to_console[2];
  int from_console[2];
  // Close-on-exec keeps the unused pipe ends out of the console, so it never holds its own input's
  // writing end open and can see end of file; on failure pid_ stays -1 and started() is false.
  if (pipe2(to_console, O_CLOEXEC) != 0 || pipe2(from_console, O_CLOEXEC) != 0) return;
  int master = -1;
  int terminal = -1;
  if (channel != Channel::kPipes) {
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
  }
  const int console_in = channel == Channel::kInputTerminal ? terminal : to_console[0];
  const int console_out = channel == Channel::kOutputTerminal ? terminal : from_console[1];
  pid_ = fork();
  if (pid_ == 0) {
    // The slave must be the child's controlling terminal for the console to treat it as its
    // terminal; status 120 marks this setup failing, apart from Run's 121.
    if (terminal >= 0 && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)) _exit(120);
    if (dup2(console_in, 0) < 0 || dup2(console_out, 1) < 0) _exit(120);
    exec.Run();
  }
  // The parent drops the child's ends so that reading from_console[0] reaches end of file once the
  // console exits.
  close(to_console[0]);
  close(from_console[1]);
  if (terminal >= 0) close(terminal);
  input_ = channel == Channel::kInputTerminal ? master : to_console[1];
  output_fd_ = channel == Channel::kOutputTerminal ? master : from_console[0];
  // The pipe in the direction the terminal replaced is not used at all, so its other end goes too.
  if (channel == Channel::kInputTerminal) {
    close(to_console[1]);
  } else if (channel == Channel::kOutputTerminal) {
    close(from_console[0]);
  }
}

LiveConsole::~LiveConsole() {
  if (input_ >= 0 && input_ != output_fd_) close(input_);
  if (output_fd_ >= 0) close(output_fd_);
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool LiveConsole::WaitFor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Searching from seen_ skips text matched earlier: with output "ok\nok\n", a first WaitFor("ok")
  // leaves seen_ at 2 and a second finds the match at 3, leaving 5.
  while (output_.find(text, seen_) == std::string::npos) {
    // ReadSome returns true after a quiet second, so the deadline is checked at least once a
    // second.
    if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
  }
  seen_ = output_.find(text, seen_) + text.size();
  return true;
}

void LiveConsole::Type(const std::string& text) {
  ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void LiveConsole::CloseInput() {
  close(input_);
  input_ = -1;
}

int LiveConsole::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadSome()) {
    if (std::chrono::steady_clock::now() > deadline) return -1;  // the destructor kills it
  }
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  // A console ended by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LiveConsole::ReadSome() {
  pollfd fd{output_fd_, POLLIN, 0};
  // A poll error counts as nothing yet too.
  if (poll(&fd, 1, 1000) <= 0) return true;  // nothing yet: keep waiting
  char buffer[4096];
  const ssize_t n = read(output_fd_, buffer, sizeof buffer);
  if (n <= 0) return false;  // the console has ended
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}
