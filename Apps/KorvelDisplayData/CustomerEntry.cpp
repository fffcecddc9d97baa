#include "CustomerEntry.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "CommandStatus.h"
#include "ManagerConsole.h"
#include "Output.h"
#include "PrintableName.h"

namespace {

struct Question {
  std::string customerData::*field;
  std::string_view prompt;
  std::string_view missing_message;
};

// Asked and checked in this order: first name before last name.
constexpr Question kQuestions[] = {
    {&customerData::company_name, "Company name (", "Company name is empty"},
    {&customerData::first_name, "First name (", "First name is empty"},
    {&customerData::last_name, "Last name (", "Last name is empty"},
    {&customerData::email, "Email (", "Email is empty"},
    {&customerData::phone, "Phone (", "Phone is empty"},
};

// Reads one answer: the line without its line end, untrimmed. Once the input has ended or
// failed, this and every later answer is empty.
std::string ReadAnswer(std::FILE* in, bool& input_ended) {
  if (input_ended) return {};
  char* line = nullptr;
  std::size_t capacity = 0;
  const ssize_t length = getline(&line, &capacity, in);
  std::string answer;
  if (length < 0) {
    input_ended = true;
  } else {
    answer.assign(line, static_cast<std::size_t>(length));
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  }
  std::free(line);
  return answer;
}

}  // namespace

short setcustomerinfoIfesxists(customerData& cdata, std::FILE* in, std::FILE* out) {
  std::string answers[std::size(kQuestions)];
  bool input_ended = false;
  const bool terminal = IsTerminal(out);
  // Ctrl-D at a prompt ends the input with the cursor still behind the prompt; the line is
  // ended so that each later prompt stands on its own. A pipe gets the bytes as they are.
  const bool typed = IsTerminal(in);
  for (std::size_t i = 0; i < std::size(kQuestions); ++i) {
    const std::string& current = cdata.*kQuestions[i].field;
    PrintPrompt(out, kQuestions[i].prompt,
                current.empty() ? "<empty>"
                : terminal      ? PrintableName(current)
                                : current,
                "):");
    answers[i] = ReadAnswer(in, input_ended);
    if (input_ended && typed) PrintLine(out, "");
  }
  // Answers apply only once all are in; an empty answer keeps the field as it was.
  for (std::size_t i = 0; i < std::size(kQuestions); ++i) {
    if (!answers[i].empty()) cdata.*kQuestions[i].field = answers[i];
  }

  short result = 0;
  for (const Question& question : kQuestions) {
    if ((cdata.*question.field).empty()) {
      PrintLine(out, question.missing_message);
      result = -1;
    }
  }
  if (result != 0) {
    PrintLine(out, "Error, can not set customer info, some data are missing.");
    return result;
  }

  const std::optional<std::string> command = SetUserInfoCommand(cdata);
  if (!command) {
    PrintLine(out, "Error, can not set customer info, a value holds a NUL byte.");
    return -1;
  }
  const int status = RunManagerCommand(*command);
  if (status == 0) return 0;
  PrintLine(out, "Error, can not set customer info, the manager console ",
            DescribeCommandEnd(status) + ".");
  return StatusResult(status);
}
