// Writes the benchmark inputs, deterministically from a seed:
//   generate_inputs <folder> <seed> <exported keys> <report entries> <applications>
//     <modules per application> <keys per module>
// into <folder>: exported-keys.xml, reportImportKeys.json, keys.xml. The last module of the last
// application holds no key, so a deletion asked for it runs no command.
//   generate_inputs --key-store <file> <seed> <unreachable applications> <first application id>
//     <applications> <first module id> <modules per application> <keys per module>
// writes only a key store, laid out to make a walk over it costly: first the unreachable
// applications (identifiers 256 and up, no module), then the applications and modules with
// identifiers counted up from the first ones given, without extra-data entries.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::mt19937_64 g_random;

std::string KeyString() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string key;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) key += '-';
    for (int i = 0; i < 4; ++i) key += kHex[g_random() % 16];
  }
  return key;
}

std::FILE* Create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return file;
}

void ExportedKeys(const std::string& path, long keys) {
  std::FILE* out = Create(path);
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n  <keys>\n", out);
  for (long i = 1; i <= keys; ++i) {
    const unsigned application = g_random() % 256;
    const unsigned module = g_random() % 256;
    std::fprintf(
        out,
        "    <key>\n      <key_nb>%ld</key_nb>\n"
        "      <application>Application %u</application>\n"
        "      <application_ID>%u</application_ID>\n"
        "      <module>Module %u</module>\n      <module_ID>%u</module_ID>\n"
        "      <start_date>2026-%02u-%02u</start_date>\n"
        "      <computer_name>WS-%04u</computer_name>\n"
        "      <expiration_date>2027-%02u-%02u</expiration_date>\n"
        "      <key_id>%s</key_id>\n    </key>\n",
        i, application, application, module, module, static_cast<unsigned>(1 + g_random() % 12),
        static_cast<unsigned>(1 + g_random() % 28), static_cast<unsigned>(g_random() % 10000),
        static_cast<unsigned>(1 + g_random() % 12), static_cast<unsigned>(1 + g_random() % 28),
        KeyString().c_str());
  }
  std::fputs("  </keys>\n</export>\n", out);
  std::fclose(out);
}

void Report(const std::string& path, long entries) {
  std::FILE* out = Create(path);
  std::fputs("{\n  \"keys\": [\n", out);
  for (long i = 0; i < entries; ++i) {
    std::fprintf(out, "    {\"key_id\": \"%s\", \"ImportSucceed\": %s}%s\n", KeyString().c_str(),
                 g_random() % 8 == 0 ? "false" : "true", i + 1 < entries ? "," : "");
  }
  std::fputs("  ]\n}\n", out);
  std::fclose(out);
}

struct StoreLayout {
  int unreachable = 0;  // applications with identifiers 256 and up, in front
  int first_application = 0;
  int applications = 0;
  int first_module = 0;
  int modules = 0;    // per application
  int keys = 0;       // per module
  int extradata = 0;  // entries per module
};

void KeyStore(const std::string& path, const StoreLayout& layout) {
  std::FILE* out = Create(path);
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARN_KORVEL_DATA_KEYS>\n  <keys>\n",
             out);
  for (int u = 0; u < layout.unreachable; ++u) {
    std::fprintf(out,
                 "    <application>\n      <id>%d</id>\n      <name>Unreachable %d</name>\n"
                 "    </application>\n",
                 256 + u, u);
  }
  const int applications = layout.applications;
  const int modules = layout.modules;
  const int keys = layout.keys;
  for (int i = 0; i < applications; ++i) {
    const int a = layout.first_application + i;
    std::fprintf(out, "    <application>\n      <id>%d</id>\n      <name>Application %d</name>\n",
                 a, a);
    for (int j = 0; j < modules; ++j) {
      const int m = layout.first_module + j;
      std::fprintf(out,
                   "      <module>\n        <id>%d</id>\n        <name>Module %d of %d</name>\n", m,
                   m, a);
      const bool last = i == applications - 1 && j == modules - 1;
      for (int k = 0; k < keys && !last; ++k) {
        std::fprintf(out, "        <softkey>%s</softkey>\n", KeyString().c_str());
      }
      for (int e = 0; e < layout.extradata; ++e) {
        std::fprintf(out,
                     "        <extradata>\n          <id>%d</id>\n"
                     "          <name>Entry %d</name>\n        </extradata>\n",
                     e, e);
      }
      std::fputs("      </module>\n", out);
    }
    std::fputs("    </application>\n", out);
  }
  std::fputs("  </keys>\n</TARN_KORVEL_DATA_KEYS>\n", out);
  std::fclose(out);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 10 && std::string(argv[1]) == "--key-store") {
    g_random.seed(std::strtoull(argv[3], nullptr, 10));
    StoreLayout layout;
    layout.unreachable = std::atoi(argv[4]);
    layout.first_application = std::atoi(argv[5]);
    layout.applications = std::atoi(argv[6]);
    layout.first_module = std::atoi(argv[7]);
    layout.modules = std::atoi(argv[8]);
    layout.keys = std::atoi(argv[9]);
    KeyStore(argv[2], layout);
    return 0;
  }
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: %s <folder> <seed> <exported keys> <report entries> <applications> "
                 "<modules> <keys per module>\n"
                 "       %s --key-store <file> <seed> <unreachable applications> "
                 "<first application id> <applications> <first module id> <modules> "
                 "<keys per module>\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  g_random.seed(std::strtoull(argv[2], nullptr, 10));
  ExportedKeys(folder + "/exported-keys.xml", std::atol(argv[3]));
  Report(folder + "/reportImportKeys.json", std::atol(argv[4]));
  StoreLayout layout;
  layout.applications = std::atoi(argv[5]);
  layout.modules = std::atoi(argv[6]);
  layout.keys = std::atoi(argv[7]);
  layout.extradata = 2;
  KeyStore(folder + "/keys.xml", layout);
  return 0;
}
