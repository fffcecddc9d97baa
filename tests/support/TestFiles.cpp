/*
 * Builds test inputs as text: customer records and their files, key store documents nested from
 * application, module and softkey elements, one exported key element, and things other than
 * regular files placed where files are expected. The builders only join strings; XmlText, used by
 * SoftkeysXml, is the only escaping, so identifiers and inner text go in unchanged.
 */
#include "TestFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

customerData Customer(std::string company, std::string last, std::string first, std::string email,
                      std::string phone) {
  customerData details;
  details.company_name = std::move(company);
  details.last_name = std::move(last);
  details.first_name = std::move(first);
  details.email = std::move(email);
  details.phone = std::move(phone);
  return details;
}

customerData CompleteCustomer() { return Customer("Acme", "Doe", "John", "j@acme.example", "123"); }

std::string CustomerFileText(const customerData& details) {
  // Tag and field pairs in the record's order; pointers save copying the values.
  const std::pair<const char*, const std::string*> fields[] = {
      {"company_name", &details.company_name},
      {"last_name", &details.last_name},
      {"first_name", &details.first_name},
      {"email", &details.email},
      {"phone", &details.phone},
  };
  std::string text = "<?xml version=\"1.0\"?>\n<customer_info>\n";
  for (const auto& [tag, value] : fields) {
    // Empty details are left out entirely: Customer("Acme", "", "", "", "") gives only the
    // company_name line between the root lines.
    if (!value->empty()) {
      text += std::string("  <") + tag + ">" + *value + "</" + tag + ">\n";
    }
  }
  return text + "</customer_info>\n";
}

std::string XmlText(std::string_view text) {
  std::string escaped;
  // Only &, < and > change, enough for element content: "a<b&c" becomes "a&lt;b&amp;c"; quotes
  // stay as they are.
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string KeyStoreText(const std::string& applications) {
  // `applications` sits inside the keys element unchanged.
  return "<?xml version=\"1.0\"?>\n<TARN_KORVEL_DATA_KEYS>\n<keys>\n" + applications +
         "</keys>\n</TARN_KORVEL_DATA_KEYS>\n";
}

std::string ApplicationXml(const std::string& id, const std::string& inner) {
  return "<application><id>" + id + "</id>" + inner + "</application>\n";
}

std::string ModuleXml(const std::string& id, const std::string& inner) {
  return "<module><id>" + id + "</id>" + inner + "</module>";
}

std::vector<std::string> NumberedKeys(const std::string& prefix, int count) {
  std::vector<std::string> keys;
  // NumberedKeys("k", 3) gives k0, k1, k2; a count of 0 or less gives none.
  for (int i = 0; i < count; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

std::string SoftkeysXml(const std::vector<std::string>& keys) {
  std::string xml;
  for (const std::string& key : keys) xml += "<softkey>" + XmlText(key) + "</softkey>\n";
  return xml;
}

std::string KeyStoreWithModule(const std::string& application, const std::string& module,
                               const std::vector<std::string>& keys) {
  // Nests the softkeys inside the module, and the module inside the application, each with a fixed
  // display name.
  return KeyStoreText(ApplicationXml(
      application,
      "<name>App</name>\n" + ModuleXml(module, "<name>Mod</name>\n" + SoftkeysXml(keys))));
}

std::string ExportedKeyXml(const std::string& id, const std::string& start,
                           const std::string& expiry) {
  // Application, module and computer are fixed; only `id`, `start` and `expiry` vary.
  return "<key>\n<application_ID>71</application_ID>\n<module_ID>11</module_ID>\n"
         "<computer_name>WS-4</computer_name>\n<start_date>" +
         start + "</start_date>\n<expiration_date>" + expiry + "</expiration_date>\n<key_id>" + id +
         "</key_id>\n</key>\n";
}

const char* NameOf(Planted planted) {
  switch (planted) {
    case Planted::kDirectory:
      return "directory";
    case Planted::kDirectoryOnTmpfs:
      return "directory on tmpfs";
    case Planted::kNamedPipe:
      return "named pipe";
    case Planted::kLinkToDevZero:
      return "link to /dev/zero";
  }
  // Reached only for a value that matches none of the enumerators.
  return "?";
}

void Plant(Planted planted, const std::string& path) {
  // The filesystem calls here throw filesystem_error when they fail.
  switch (planted) {
    case Planted::kDirectory:
      std::filesystem::create_directory(path);
      return;
    case Planted::kDirectoryOnTmpfs:
      // A link to a folder, not a folder made on the spot.
      std::filesystem::create_symlink("/dev", path);
      return;
    case Planted::kNamedPipe:
      // With no writer, opening this pipe for reading blocks, which is why RunWithPlanted puts a
      // time limit on the console.
      if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
      return;
    case Planted::kLinkToDevZero:
      std::filesystem::create_symlink("/dev/zero", path);
      return;
  }
}
