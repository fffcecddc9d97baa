#ifndef KORVEL_DISPLAY_DATA_JSON_WRITER_H
#define KORVEL_DISPLAY_DATA_JSON_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// A JSON document written as it is made, on one line: each value after a comma unless it opens
// its container or follows its member's name. The text goes to the stream in pieces of about
// 64 KiB, so that memory stays flat however long the document; End adds the line end and
// flushes.
class JsonWriter {
 public:
  explicit JsonWriter(std::FILE* out);

  // A member's name and colon. Names are the caller's own, letters and underscores: written as
  // they are.
  JsonWriter& Name(std::string_view name);
  // `bytes` as a JSON string (JsonText.h).
  JsonWriter& String(std::string_view bytes);
  // A string, null when empty: what was not written is not known.
  JsonWriter& StringOrNull(std::string_view bytes);
  JsonWriter& Number(std::int64_t number);
  // A number, null for one not known.
  JsonWriter& NumberOrNull(const std::optional<std::int64_t>& number);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // The moment as RFC 3339 in UTC; null for none, or for one no such text can write.
  JsonWriter& Moment(std::optional<std::int64_t> seconds);
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);

  // The text not yet written out, for a caller that writes a value itself, its separator
  // included; Wrote says it did.
  std::string& Text() { return text_; }
  void Wrote();

  // The line end, and the rest of the document out.
  void End();

 private:
  JsonWriter& Literal(std::string_view literal);
  void Separate();
  void WriteOutWhenFull();

  std::FILE* out_;
  std::string text_;
  bool first_ = true;
  bool after_name_ = false;
};

#endif  // KORVEL_DISPLAY_DATA_JSON_WRITER_H
