/*
 * Builds a JSON document on one line in text_, putting a comma before a value unless it is the
 * first in its container or follows a name; first_ and after_name_ track which. Every value goes
 * through Separate. Close and Wrote write text_ out once it reaches kPieceSize, and End writes the
 * rest with a line end.
 */
#include "JsonWriter.h"

#include <charconv>
#include <iterator>

#include "CalendarDate.h"
#include "JsonText.h"
#include "Output.h"

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

}  // namespace

// The spare 4096 bytes let text_ pass kPieceSize before the next Close or Wrote without growing,
// unless one value is larger than that.
JsonWriter::JsonWriter(std::FILE* out) : out_(out) { text_.reserve(kPieceSize + 4096); }

JsonWriter& JsonWriter::Name(std::string_view name) {
  Separate();
  text_ += '"';
  text_.append(name);
  text_.append("\":");
  // This makes the next Separate write no comma, so the value follows the colon directly.
  after_name_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) {
  Separate();
  AppendJsonString(text_, bytes);
  return *this;
}

JsonWriter& JsonWriter::StringOrNull(std::string_view bytes) {
  return bytes.empty() ? Null() : String(bytes);
}

JsonWriter& JsonWriter::Number(std::int64_t number) {
  Separate();
  char digits[24];
  // Twenty characters hold any int64_t (nineteen digits and a sign), so to_chars cannot run out of
  // room.
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  text_.append(digits, end);
  return *this;
}

JsonWriter& JsonWriter::NumberOrNull(const std::optional<std::int64_t>& number) {
  return number ? Number(*number) : Null();
}

JsonWriter& JsonWriter::Bool(bool value) { return Literal(value ? "true" : "false"); }

JsonWriter& JsonWriter::Null() { return Literal("null"); }

JsonWriter& JsonWriter::Moment(std::optional<std::int64_t> seconds) {
  const std::optional<std::string> text = seconds ? Rfc3339Utc(*seconds) : std::nullopt;
  return text ? String(*text) : Null();
}

JsonWriter& JsonWriter::Open(char bracket) {
  Separate();
  text_ += bracket;
  // The first member or element after the bracket then gets no comma.
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  text_ += bracket;
  // Close calls no Separate, so "{}" stays empty; the next sibling then gets a comma.
  first_ = false;
  WriteOutWhenFull();
  return *this;
}

void JsonWriter::Wrote() {
  first_ = false;
  after_name_ = false;
  WriteOutWhenFull();
}

void JsonWriter::End() {
  text_ += '\n';
  WriteText(out_, text_);
  Flush(out_);
}

JsonWriter& JsonWriter::Literal(std::string_view literal) {
  Separate();
  text_.append(literal);
  return *this;
}

void JsonWriter::Separate() {
  // For example, Open('{'), Name("a"), Number(1), Name("b") writes {"a":1,"b": with a comma only
  // before "b".
  if (!first_ && !after_name_) text_ += ',';
  first_ = false;
  after_name_ = false;
}

void JsonWriter::WriteOutWhenFull() {
  // The check is made only from Close and Wrote, so a piece can be larger than kPieceSize.
  if (text_.size() < kPieceSize) return;
  WriteText(out_, text_);
  text_.clear();
}
