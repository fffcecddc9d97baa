#ifndef KORVEL_DISPLAY_DATA_OUTPUT_H
#define KORVEL_DISPLAY_DATA_OUTPUT_H

#include <cstdio>
#include <string_view>

// Every line the console prints is written whole, ended with one line end and flushed at once,
// so that its lines and those of the manager console keep their order on a shared terminal.
// Texts are written as bytes, NUL bytes included. Every write and flush is checked: the first
// failure on standard output or standard error is kept for FinishOutput.

void PrintLine(std::FILE* out, std::string_view text);
void PrintLine(std::FILE* out, std::string_view label, std::string_view value);

// A line like PrintLine's, left in the stream's buffer (on a terminal stdio still writes it
// as it ends). Only for an action that runs no command; it flushes when it is done.
void WriteLine(std::FILE* out, std::string_view label, std::string_view value);

// `text` as it is (lines already ended), left in the stream's buffer like WriteLine's.
void WriteText(std::FILE* out, std::string_view text);

// A prompt: the text without a line end, flushed so the operator sees it before typing.
void PrintPrompt(std::FILE* out, std::string_view label, std::string_view value,
                 std::string_view tail);

// Whether `out` is a terminal. There the values read from files that other tools write are shown
// as PrintableName shows them, so that none can move the cursor, set the title or write the
// clipboard; anywhere else every byte stays as it was read, as scripts expect.
bool IsTerminal(std::FILE* out);

// Flushes `out`, as before handing the terminal to another program.
void Flush(std::FILE* out);

// Makes a write to a pipe whose reader has gone fail with EPIPE, like any other failed write,
// instead of ending the console with SIGPIPE, so that a deletion still runs every command and
// the loss is said at the end. A handler, not SIG_IGN: programs the console starts get the
// default action back when they are executed. A SIGPIPE the console was started with ignored
// stays ignored. Only the actions that run the manager console call it, before they print:
// the others, which only print, end at once and quietly by SIGPIPE, as any filter does.
void FailWritesToClosedPipes();

// Whether descriptor `fd` (standard output or standard error) is a pipe or a socket: a reader
// there may leave at any moment.
bool IsPipeOrSocket(int fd);

// Whether `fd` is a pipe or socket whose reader has gone (poll reports POLLERR, or POLLHUP as a
// socket does). When it is, the loss is kept for FinishOutput as a failed write would be, also
// when the console itself has nothing more to write there.
bool ReaderGone(int fd);

// Keeps `error` (an errno value) as the reason output to `fd` (standard output or standard
// error) was lost, unless an earlier failure is kept already: for writes made around stdio.
void KeepOutputError(int fd, int error);

// Ends the console's output: flushes standard output and standard error and, for each of them
// that could not be written whole, says so in one line on standard error ("KorvelDisplayData:
// standard output: " or "standard error: " and the reason; the second reaches no one when its
// reader has gone, but the status still tells). Returns the exit status to end with:
// `exit_status`, or 1 instead of a success (`result` 0) whose output was lost.
int FinishOutput(short result, int exit_status);

#endif  // KORVEL_DISPLAY_DATA_OUTPUT_H
