/*
 * Keeps the key strings of every module in one shared table. Add appends a module's strings, sorts
 * that block, folds repeated strings into counted rows and records the block's row range under
 * application * 256 + module. Holds and Date parse the written numbers and then binary-search that
 * range, and Dated adds up the copies of the rows marked dated.
 */
#include "StoredKeys.h"

#include <algorithm>
#include <optional>
#include <string>

#include "KeyIdentity.h"

namespace {

// Runs from 0 to 65535, one slot in modules_ for each application and module pair.
unsigned Index(unsigned char application, unsigned char module) {
  return application * 256U + module;
}

// An application or module number as an exported key writes it: one to three decimal digits,
// at most 255.
std::optional<unsigned char> WrittenNumber(std::string_view text) {
  // Example: "007" gives 7, while "256" and "1000" give nothing, the latter already by its length.
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > 255) return std::nullopt;
  return static_cast<unsigned char>(number);
}

}  // namespace

void StoredKeys::Add(unsigned char application, unsigned char module,
                     const std::vector<std::string_view>& keys) {
  const std::size_t begin = keys_.size();
  for (const std::string_view key : keys) keys_.push_back({WithoutSurroundingBlanks(key)});
  const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(begin);
  // Only the new block is sorted, so rows of modules added earlier keep their places and their
  // ranges.
  std::sort(first, keys_.end(), [](const Key& a, const Key& b) { return a.text < b.text; });
  // Repeated strings are one row that counts them.
  auto kept = first;
  for (auto at = first; at != keys_.end(); ++at) {
    // Example: keys b, a, b sort to a, b, b and leave two rows, a with 1 copy and b with 2.
    if (kept != first && at->text == (kept - 1)->text) {
      ++(kept - 1)->copies;
    } else {
      *kept++ = *at;
    }
  }
  keys_.erase(kept, keys_.end());
  // Sized once, on the first Add, for all 65,536 pairs; a pair never added keeps the range {0, 0}
  // and finds nothing.
  if (modules_.empty()) modules_.resize(256 * 256);
  modules_[Index(application, module)] = {begin, keys_.size()};
}

bool StoredKeys::Holds(std::string_view application, std::string_view module,
                       std::string_view key_id) {
  return Find(application, module, key_id) != nullptr;
}

void StoredKeys::Date(std::string_view application, std::string_view module,
                      std::string_view key_id) {
  if (Key* key = Find(application, module, key_id)) key->dated = true;
}

std::int64_t StoredKeys::Dated(unsigned char application, unsigned char module) const {
  if (modules_.empty()) return 0;
  const auto [begin, end] = modules_[Index(application, module)];
  std::int64_t dated = 0;
  for (std::size_t i = begin; i < end; ++i) {
    // A dated row counts once per copy, so row b above adds 2.
    if (keys_[i].dated) dated += keys_[i].copies;
  }
  return dated;
}

StoredKeys::Key* StoredKeys::Find(std::string_view application, std::string_view module,
                                  std::string_view written_id) {
  const std::optional<unsigned char> application_number = WrittenNumber(application);
  const std::optional<unsigned char> module_number = WrittenNumber(module);
  if (!application_number || !module_number || modules_.empty()) return nullptr;
  const std::string key_id = ComparableKeyId(written_id);
  const auto [begin, end] = modules_[Index(*application_number, *module_number)];
  const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto last = keys_.begin() + static_cast<std::ptrdiff_t>(end);
  const auto at =
      std::lower_bound(first, last, std::string_view(key_id),
                       [](const Key& key, std::string_view wanted) { return key.text < wanted; });
  return at != last && at->text == key_id ? &*at : nullptr;
}
