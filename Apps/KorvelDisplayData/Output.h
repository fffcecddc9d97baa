#ifndef KORVEL_DISPLAY_DATA_OUTPUT_H
#define KORVEL_DISPLAY_DATA_OUTPUT_H

#include <cstdio>
#include <string_view>

// Every line the console prints is written whole, ended with one line end and flushed at once,
// so that its lines and those of the manager console keep their order on a shared terminal.
// Texts are written as bytes, NUL bytes included.

void PrintLine(std::FILE* out, std::string_view text);
void PrintLine(std::FILE* out, std::string_view label, std::string_view value);

// A prompt: the text without a line end, flushed so the operator sees it before typing.
void PrintPrompt(std::FILE* out, std::string_view label, std::string_view value,
                 std::string_view tail);

#endif  // KORVEL_DISPLAY_DATA_OUTPUT_H
