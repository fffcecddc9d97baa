// --json on any key store and any exported key file: whatever the bytes, the document is one
// line of RFC 8259 JSON in valid UTF-8 (strings with only the escapes JSON has), ending with one
// line end. The input is the key store, then a line "=====", then the exported key file; without
// that line, the same bytes are both.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzFile.h"
#include "JsonDocument.h"
#include "KeyStorePaths.h"
#include "Utf8Sequence.h"

namespace {

// Trapping makes libFuzzer record the input as a crash.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// A strict reader of one JSON value: each Value call consumes one and traps on anything RFC 8259
// does not allow.
class JsonChecker {
 public:
  // Holds only a view: the text must outlive the checker.
  explicit JsonChecker(std::string_view text) : text_(text) {}

  // The top-level value must be an object, and nothing may follow it. The checker never skips
  // blanks, so any whitespace outside strings traps.
  void Document() {
    Check(Peek() == '{');
    Value(0);
    Check(at_ == text_.size());
  }

 private:
  // Returns '\0' past the end, which no branch accepts, so truncated text traps.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Expect(char c) {
    Check(Peek() == c);
    ++at_;
  }
  void Literal(std::string_view word) {
    Check(text_.substr(at_, word.size()) == word);
    at_ += word.size();
  }

  void Value(int depth) {
    // Bounds the recursion, so deeply nested input traps instead of exhausting the stack.
    Check(depth < 64);
    switch (Peek()) {
      case '{':
        ++at_;
        if (Peek() == '}') {
          ++at_;
          return;
        }
        // After a comma, String expects a quote, so a trailing comma such as {"a":1,} traps.
        for (;;) {
          String();
          Expect(':');
          Value(depth + 1);
          if (Peek() == '}') break;
          Expect(',');
        }
        ++at_;
        return;
      case '[':
        ++at_;
        if (Peek() == ']') {
          ++at_;
          return;
        }
        for (;;) {
          // In [1,] the ']' reaches Number, whose digit check traps.
          Value(depth + 1);
          if (Peek() == ']') break;
          Expect(',');
        }
        ++at_;
        return;
      case '"':
        String();
        return;
      case 't':
        Literal("true");
        return;
      case 'f':
        Literal("false");
        return;
      case 'n':
        Literal("null");
        return;
      default:
        // Any other character falls here and traps on the digit check.
        Number();
    }
  }

  // Only integers pass: an optional minus, then a lone 0 or a run of digits. In -012, Number
  // consumes -0 and the caller then finds 1 where ',' or '}' must stand, and traps. A fraction or
  // exponent traps the same way.
  void Number() {
    if (Peek() == '-') ++at_;
    Check(Peek() >= '0' && Peek() <= '9');
    if (Peek() == '0') {
      ++at_;
    } else {
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
  }

  void String() {
    Expect('"');
    for (;;) {
      Check(at_ < text_.size());
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') break;
      Check(c >= 0x20);  // a control character stands only escaped
      if (c == '\\') {
        ++at_;
        const char escaped = Peek();
        if (escaped == 'u') {
          for (int i = 1; i <= 4; ++i) {
            const char hex = at_ + i < text_.size() ? text_[at_ + i] : '\0';
            Check((hex >= '0' && hex <= '9') || (hex >= 'a' && hex <= 'f'));
          }
          // at_ is on 'u', so 5 skips it and the four digits.
          at_ += 5;
        } else {
          Check(std::string_view("\"\\/bfnrt").find(escaped) != std::string_view::npos &&
                escaped != '\0');
          ++at_;
        }
      } else if (c < 0x80) {
        ++at_;
      } else {
        std::uint32_t character = 0;
        const std::size_t length = Utf8SequenceLength(text_.substr(at_), character);
        Check(length > 0);
        at_ += length;
      }
    }
    ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Each failure to open, write or close traps, so a run never checks a store that was only partly
// written.
void Write(const std::string& path, std::string_view content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(content.data(), 1, content.size(), file) == content.size());
  Check(std::fclose(file) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile exported;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The marker is 7 bytes. For "A\n=====\nB", the store is "A" and the exported file is "B"; the
  // line ends around ===== belong to neither.
  const std::size_t marker = input.find("\n=====\n");
  const std::string_view store = marker == std::string_view::npos ? input : input.substr(0, marker);
  const std::string_view keys = marker == std::string_view::npos ? input : input.substr(marker + 7);
  // The path is computed once and its folder created once, on the first run.
  static const std::string store_path = [] {
    const std::string path = KeyStoreFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
  }();
  Write(store_path, store);
  const std::string& file =
      exported.Hold(reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size());

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  // The second file does not exist, so the output for an unreadable file is checked as well.
  Check(printjson({file, "/nonexistent/exported.xml"}, 1'796'256'000, out) == 0);
  Check(std::fclose(out) == 0);
  const std::string document(text, length);
  std::free(text);

  Check(!document.empty() && document.back() == '\n');
  // The only line end is the last byte, so the document is one line.
  Check(document.find('\n') == document.size() - 1);
  // The final line end is removed, and the rest must be exactly one JSON object.
  JsonChecker(std::string_view(document).substr(0, document.size() - 1)).Document();
  return 0;
}
