#ifndef KORVEL_TESTS_TEST_FILES_H
#define KORVEL_TESTS_TEST_FILES_H

#include <string>
#include <string_view>
#include <vector>

#include "CustomerData.h"

// Builders of the files the console reads, shared by the unit tests, the end-to-end tests and
// the fuzz targets' starting files.

// A customer record with the five details (an empty one is missing).
customerData Customer(std::string company, std::string last, std::string first, std::string email,
                      std::string phone);
// A record with every detail: Acme, Doe, John, j@acme.example, 123.
customerData CompleteCustomer();

// The customer details file that holds `details`: the marker line, then one field line for
// each detail that is not empty, in the record's order.
std::string CustomerFileText(const customerData& details);

// Text escaped for an XML element's content (&, < and >).
std::string XmlText(std::string_view text);

// A key store document whose keys element holds `applications` (XML as it stands).
std::string KeyStoreText(const std::string& applications);
// An application or module element with the identifier text `id`, then `inner` as it stands.
std::string ApplicationXml(const std::string& id, const std::string& inner);
std::string ModuleXml(const std::string& id, const std::string& inner);
// `count` distinct key strings: `prefix` followed by 0, 1, 2, ...
std::vector<std::string> NumberedKeys(const std::string& prefix, int count);
// One softkey element per key, the key's text escaped.
std::string SoftkeysXml(const std::vector<std::string>& keys);
// A key store of one application module, with display names, holding `keys` in this order.
std::string KeyStoreWithModule(const std::string& application, const std::string& module,
                               const std::vector<std::string>& keys);

// An exported key of the listing's layout, one element per line: application 71, module 11,
// computer WS-4, with `id`, `start` and `expiry` as written.
std::string ExportedKeyXml(const std::string& id, const std::string& start,
                           const std::string& expiry);

// Things other than a regular file that someone may plant where a reader expects one: a
// folder, a folder on tmpfs (a link to /dev), a named pipe without a writer, an endless device
// (a link to /dev/zero).
enum class Planted { kDirectory, kDirectoryOnTmpfs, kNamedPipe, kLinkToDevZero };
inline constexpr Planted kEveryPlanted[] = {Planted::kDirectory, Planted::kDirectoryOnTmpfs,
                                            Planted::kNamedPipe, Planted::kLinkToDevZero};
const char* NameOf(Planted planted);
// Puts `planted` at `path`, whose folder must exist; throws when that fails.
void Plant(Planted planted, const std::string& path);

#endif  // KORVEL_TESTS_TEST_FILES_H
