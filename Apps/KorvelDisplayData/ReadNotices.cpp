/*
 * Prints the product's one-line notices on standard error, each led by the program's name, with
 * every path passed through PrintableName first. The program's name is kept once in kProgram, so
 * all notices share one prefix.
 */
#include "ReadNotices.h"

#include <cstdio>

#include "Output.h"
#include "PrintableName.h"

namespace {
constexpr std::string_view kProgram = "KorvelDisplayData: ";
}  // namespace

void SayNoExportedKeyFileNamed() {
  PrintLine(stderr, kProgram,
            "no exported key file named; -file<path> names one, --help lists the actions.");
}

void SayNotRead(std::string_view what, const std::string& path) {
  PrintLine(stderr, std::string(kProgram) + "no " + std::string(what) + " could be read at ",
            PrintableName(path) + ".");
}

void SayImportNotTaken(const std::string& path, std::string_view user) {
  PrintLine(stderr, std::string(kProgram) + "the key import report at " + PrintableName(path),
            " is not taken: it is " + std::string(user) + "'s, not root's.");
}

void SayNoKeysLine(const std::string& path) {
  PrintLine(stderr, std::string(kProgram) + PrintableName(path),
            " holds no <keys> line; nothing was listed.");
}

// The cast keeps the low eight bits. For example, 300 is looked up as 44 and -1 as 255. Because
// the comparison widens looked_up back to int, only numbers from 0 to 255 return without a notice.
void SayLowEightBits(std::string_view what, std::int32_t number) {
  const auto looked_up = static_cast<unsigned char>(number);
  if (number == looked_up) return;
  PrintLine(stderr,
            std::string(kProgram) + std::string(what) + " " + std::to_string(number) +
                " is looked up as " + std::to_string(looked_up),
            ", its low eight bits.");
}
