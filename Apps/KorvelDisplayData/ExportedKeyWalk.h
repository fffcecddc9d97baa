#ifndef KORVEL_DISPLAY_DATA_EXPORTED_KEY_WALK_H
#define KORVEL_DISPLAY_DATA_EXPORTED_KEY_WALK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ExportedKeys.h"

// The exported key files that --metrics, --json and --check read: each key whole, with its
// number, in passes that keep memory flat whatever a file's size.

// One exported key, its values by field, as the listing prints them.
using ExportedKey = std::array<std::string, kExportedKeyFieldCount>;

// When an exported key expires: 00:00 UTC of the day after its expiration date, the first moment
// it no longer holds. Nothing when the date is not YYYY-MM-DD (CalendarDate.h).
std::optional<std::int64_t> ExpirySeconds(const ExportedKey& key);

// The files of `named`, each once, in the order first named: a shell pattern (a path holding
// '*', '?' or '[') as the files it matches, sorted, or itself when it matches none, as the
// metrics collector expands its settings; a file named several ways ("a.xml", "./a.xml", its
// full path) once, by the path it resolves to, kept as first named.
std::vector<std::string> NamedOnce(const std::vector<std::string>& named);

// Walks every exported key file of `paths` (regular files only: what a pipe or a device gives
// cannot be read twice, and might never end) and hands `each` the file's index, each key's
// number (its place in the file as the listing counts its keys, 1 for the first) and its values,
// as the key ends; a last key that no closing line ends counts too, as the listing shows it.
// Returns, per file, whether it could be read; under sudo, with what the invoking user may
// have read (InvokerAccess.h). Says nothing itself.
std::vector<bool> WalkExportedKeys(
    const std::vector<std::string>& paths,
    const std::function<void(std::size_t, std::int64_t, const ExportedKey&)>& each);

#endif  // KORVEL_DISPLAY_DATA_EXPORTED_KEY_WALK_H
