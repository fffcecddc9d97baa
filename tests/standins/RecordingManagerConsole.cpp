// Test stand-in for the manager console. It appends the argument vector it received, byte for
// byte, to the file named by KORVEL_STANDIN_RECORD, says on standard output that it ran, and
// then ends as KORVEL_STANDIN_ENDS tells it.
//
// Record format, per run: the argument count on a line, then for each argument (argv[0]
// included) its length on a line, its bytes and a line end.
//
// KORVEL_STANDIN_ENDS: how each call ends, in the order of the calls, separated by blanks: an
// exit code ("0", "3"), "signal:N" (the stand-in kills itself with signal N) or "wait:N" (a
// slow manager console: it waits two seconds, then exits with code N). The last entry
// holds for every further call; unset means exit code 0. The calls are counted in the file
// named by KORVEL_STANDIN_COUNT (one byte per earlier call), which the tests make anew for
// every run of the console.
//
// An end of "talk:N" is a manager console that goes on writing while it works: after its first
// line it waits 300 ms, writes a second line, appends "finished" to the file named by
// KORVEL_STANDIN_FINISHED, and exits with code N. A reader of its output that leaves in between
// ends it by SIGPIPE at its second line, unless nothing stands between the two.
//
// An end of "both:N" talks like "talk:N", but writes each of its two lines on standard output
// and on standard error (first "[manager console ARG]" and "[manager console ARG says]").
//
// An end of "steady:N" is a manager console whose work is finished whatever SIGTERM does to it:
// it leaves the work to a process of its own that ignores SIGTERM, waits for it and exits with
// code N. A SIGTERM to the process group ends the stand-in at once; the worker goes on, waits
// one second, appends "finished" to KORVEL_STANDIN_FINISHED and exits with code N.
//
// An end of "unmoved:N" ignores SIGTERM itself, as sudo does when it waits for a manager console
// that goes on: it waits one second, appends "finished" to KORVEL_STANDIN_FINISHED and exits
// with code N.
//
// "prompt:N" writes the start of a line, "deleting key ", without its end, waits one second,
// then ends the line with "done" and exits with code N.
//
// "daemon:N" leaves a daemon behind: a process in a session of its own, its outputs those of
// the stand-in, that runs "sleep 600"; "job:N" leaves "sleep 600" as a job in the stand-in's
// process group. Either appends the number of what it left to KORVEL_STANDIN_LEFT, then exits
// with code N at once.
//
// KORVEL_STANDIN_MASK_RECORD: a file to which each call appends which of SIGHUP, SIGINT,
// SIGQUIT and SIGTERM were blocked when it started ("blocked:" and their numbers).
//
// KORVEL_STANDIN_SIGPIPE_RECORD: a file to which each call appends how SIGPIPE stood when it
// started ("default", "ignored" or "caught"), one line per call.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How many calls came before this one, counting this one in.
std::size_t CountThisCall() {
  const char* count_path = std::getenv("KORVEL_STANDIN_COUNT");
  if (count_path == nullptr || *count_path == '\0') return 0;
  std::FILE* count = std::fopen(count_path, "a+b");
  if (count == nullptr) std::exit(98);
  std::fseek(count, 0, SEEK_END);
  const long earlier = std::ftell(count);
  std::fputc('.', count);
  if (std::fclose(count) != 0 || earlier < 0) std::exit(98);
  return static_cast<std::size_t>(earlier);
}

std::string EndOfCall(std::size_t call) {
  const char* ends = std::getenv("KORVEL_STANDIN_ENDS");
  std::vector<std::string> entries;
  std::istringstream words(ends == nullptr ? "" : ends);
  for (std::string word; words >> word;) entries.push_back(word);
  if (entries.empty()) return "0";
  return call < entries.size() ? entries[call] : entries.back();
}

// Appends `line` to the file that the environment variable `variable` names, if it names one.
void AppendLine(const char* variable, const char* line) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return;
  std::FILE* record = std::fopen(path, "ab");
  if (record == nullptr) std::exit(96);
  std::fprintf(record, "%s\n", line);
  if (std::fclose(record) != 0) std::exit(96);
}

void RecordSigpipeDisposition() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0) std::exit(96);
  const char* disposition = current.sa_handler == SIG_IGN   ? "ignored"
                            : current.sa_handler == SIG_DFL ? "default"
                                                            : "caught";
  AppendLine("KORVEL_STANDIN_SIGPIPE_RECORD", disposition);
}

void RecordBlockedInterruptions() {
  sigset_t mask;
  if (sigprocmask(SIG_BLOCK, nullptr, &mask) != 0) std::exit(96);
  std::string line = "blocked:";
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    if (sigismember(&mask, signal_number) == 1) line += " " + std::to_string(signal_number);
  }
  AppendLine("KORVEL_STANDIN_MASK_RECORD", line.c_str());
}

void Pause(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

// "both:N": as "talk:N", on both outputs.
int TalkOnBoth(const char* what, int code) {
  std::fprintf(stderr, "[manager console %s says]\n", what);
  Pause(300);
  std::printf("[manager console %s done]\n", what);
  if (std::fflush(stdout) != 0) return 95;
  std::fprintf(stderr, "[manager console %s says: done]\n", what);
  AppendLine("KORVEL_STANDIN_FINISHED", "finished");
  return code;
}

// "steady:N": the work in a process that ignores SIGTERM.
int FinishDespiteSigterm(int code) {
  const pid_t worker = fork();
  if (worker < 0) return 94;
  if (worker == 0) {
    std::signal(SIGTERM, SIG_IGN);
    Pause(1000);
    AppendLine("KORVEL_STANDIN_FINISHED", "finished");
    std::_Exit(code);
  }
  int status = 0;
  while (waitpid(worker, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 94;
}

// "unmoved:N": SIGTERM ignored, the work done all the same.
int FinishIgnoringSigterm(int code) {
  std::signal(SIGTERM, SIG_IGN);
  Pause(1000);
  AppendLine("KORVEL_STANDIN_FINISHED", "finished");
  return code;
}

// "daemon:N" (`in_session_of_its_own`) or "job:N".
int LeaveSleepBehind(bool in_session_of_its_own, int code) {
  const pid_t left = fork();
  if (left < 0) return 94;
  if (left == 0) {
    if (in_session_of_its_own) setsid();
    std::signal(SIGTERM, SIG_DFL);
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    std::_Exit(93);
  }
  AppendLine("KORVEL_STANDIN_LEFT", std::to_string(left).c_str());
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  RecordSigpipeDisposition();
  RecordBlockedInterruptions();
  if (const char* record_path = std::getenv("KORVEL_STANDIN_RECORD")) {
    std::FILE* record = std::fopen(record_path, "ab");
    if (record == nullptr) return 99;
    std::fprintf(record, "%d\n", argc);
    for (int i = 0; i < argc; ++i) {
      const std::size_t length = std::strlen(argv[i]);
      std::fprintf(record, "%zu\n", length);
      std::fwrite(argv[i], 1, length, record);
      std::fputc('\n', record);
    }
    if (std::fclose(record) != 0) return 99;
  }
  std::printf("[manager console %s]\n", argc > 1 ? argv[1] : "");
  std::fflush(stdout);
  const std::string end = EndOfCall(CountThisCall());
  if (end.rfind("signal:", 0) == 0) {
    const int signal_number = std::atoi(end.c_str() + 7);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return 97;  // the signal did not end the stand-in
  }
  if (end.rfind("talk:", 0) == 0) {
    timespec pause{0, 300'000'000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    std::printf("[manager console %s done]\n", argc > 1 ? argv[1] : "");
    if (std::fflush(stdout) != 0) return 95;
    AppendLine("KORVEL_STANDIN_FINISHED", "finished");
    return std::atoi(end.c_str() + 5);
  }
  if (end.rfind("both:", 0) == 0)
    return TalkOnBoth(argc > 1 ? argv[1] : "", std::atoi(end.c_str() + 5));
  if (end.rfind("steady:", 0) == 0) return FinishDespiteSigterm(std::atoi(end.c_str() + 7));
  if (end.rfind("unmoved:", 0) == 0) return FinishIgnoringSigterm(std::atoi(end.c_str() + 8));
  if (end.rfind("prompt:", 0) == 0) {
    std::printf("deleting key ");
    std::fflush(stdout);
    Pause(1000);
    std::printf("done\n");
    std::fflush(stdout);
    return std::atoi(end.c_str() + 7);
  }
  if (end.rfind("daemon:", 0) == 0) return LeaveSleepBehind(true, std::atoi(end.c_str() + 7));
  if (end.rfind("job:", 0) == 0) return LeaveSleepBehind(false, std::atoi(end.c_str() + 4));
  if (end.rfind("wait:", 0) == 0) {
    timespec wait{2, 0};
    while (nanosleep(&wait, &wait) != 0) {
    }
    return std::atoi(end.c_str() + 5);
  }
  return std::atoi(end.c_str());
}
