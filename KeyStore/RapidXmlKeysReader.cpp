#include "RapidXmlKeysReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "NestingScan.h"
#include "RapidXmlKeysHelper.h"

namespace {

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole regular file behind `fd`, whose size fstat gives, into one buffer of that size
// and one zero byte, allocated once and not filled first: as few read calls as the kernel needs.
// Nothing when it is not a regular file with content, a read fails, or the file is found shorter
// or longer than its size (it changed while it was read): it is refused whole, never cut.
// Only regular files: a pipe, a device or a directory would never end or never hold a document,
// and an empty file has no root element anyway.
std::unique_ptr<char[]> ReadWhole(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return nullptr;
  const auto size = static_cast<std::size_t>(status.st_size);
  // new char[] leaves the bytes as they are: every one of them is read over.
  std::unique_ptr<char[]> bytes(new char[size + 1]);
  std::size_t got = 0;
  // One read past the size, which must find the end: a file that grew is not taken cut.
  char beyond = 0;
  for (;;) {
    const bool past = got == size;
    const ssize_t read = past ? ::read(fd, &beyond, 1) : ::read(fd, bytes.get() + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0 || (read == 0 && !past) || (read > 0 && past)) return nullptr;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes[size] = '\0';
  return bytes;
}

void AppendIds(rapidxml::xml_node<char>* parent, std::string_view kind,
               std::vector<unsigned char>& ids) {
  for (rapidxml::xml_node<char>* child = RapidXmlKeysHelper::FirstNamed(parent, kind);
       child != nullptr; child = RapidXmlKeysHelper::NextNamed(child, kind)) {
    int id = 0;
    if (RapidXmlKeysHelper::GetId(child, id)) ids.push_back(static_cast<unsigned char>(id));
  }
}

// Hands `visit` each child of the given kind that a lookup by identifier reaches, with that
// identifier: of the children whose identifier is 0 to 255, the first with each.
template <typename Visit>
void ForEachReachable(rapidxml::xml_node<char>* parent, std::string_view kind, Visit visit) {
  std::bitset<256> seen;
  for (rapidxml::xml_node<char>* child = RapidXmlKeysHelper::FirstNamed(parent, kind);
       child != nullptr; child = RapidXmlKeysHelper::NextNamed(child, kind)) {
    int id = 0;
    if (!RapidXmlKeysHelper::GetId(child, id) || id < 0 || id >= static_cast<int>(seen.size()) ||
        seen.test(static_cast<std::size_t>(id))) {
      continue;
    }
    seen.set(static_cast<std::size_t>(id));
    visit(child, static_cast<unsigned char>(id));
  }
}

std::size_t CountChildren(const rapidxml::xml_node<char>* parent, std::string_view kind) {
  std::size_t count = 0;
  for (const rapidxml::xml_node<char>* child = RapidXmlKeysHelper::FirstNamed(parent, kind);
       child != nullptr; child = RapidXmlKeysHelper::NextNamed(child, kind)) {
    ++count;
  }
  return count;
}

}  // namespace

RapidXmlKeysReader::RapidXmlKeysReader(const std::string& path) : path_(path) {}

// The document's nodes go first, then the path, then the buffer they pointed into.
RapidXmlKeysReader::~RapidXmlKeysReader() { document_.reset(); }

bool RapidXmlKeysReader::Init() {
  keys_ = nullptr;
  document_.reset();
  file_.reset();

  // Without blocking, so that a named pipe at the path is opened, seen and refused. The store is
  // opened once and everything after the open (the kind of file, its size, its bytes) comes
  // from that one descriptor, so a path swapped after the check cannot bring another file in.
  const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return false;
  try {
    file_ = ReadWhole(fd.get());
    if (file_ == nullptr) return false;
    // The parser recurses once per level; a document nested deeper than the format needs
    // would overflow the stack.
    if (MeasureElementNesting(file_.get(), kMaxKeyStoreNesting) > kMaxKeyStoreNesting) {
      return false;
    }
    document_ = std::make_unique<rapidxml::xml_document<char>>();
    document_->parse<kParseFlags>(file_.get());
  } catch (const std::exception&) {  // rapidxml::parse_error, or memory running out
    return false;
  }
  rapidxml::xml_node<char>* root = document_->first_node("TARN_KORVEL_DATA_KEYS");
  if (root == nullptr) return false;
  keys_ = root->first_node("keys");
  return keys_ != nullptr;
}

rapidxml::xml_node<char>* RapidXmlKeysReader::OpenModule(unsigned char application,
                                                         unsigned char module) const {
  return RapidXmlKeysHelper::OpenModuleNode(
      RapidXmlKeysHelper::OpenApplicationNode(keys_, application), module);
}

bool RapidXmlKeysReader::LoadKey(unsigned char application, unsigned char module,
                                 std::string* key) {
  std::vector<std::string> keys;
  // A virtual call: a derived reader's LoadKeys is the one asked.
  if (!LoadKeys(application, module, &keys) || keys.size() != 1) return false;
  if (key != nullptr) *key = keys.front();
  return true;
}

bool RapidXmlKeysReader::LoadKeys(unsigned char application, unsigned char module,
                                  std::vector<std::string>* keys) {
  rapidxml::xml_node<char>* module_node = OpenModule(application, module);
  if (module_node == nullptr || keys == nullptr) return false;
  for (const rapidxml::xml_node<char>* key = RapidXmlKeysHelper::FirstNamed(module_node, "softkey");
       key != nullptr; key = RapidXmlKeysHelper::NextNamed(key, "softkey")) {
    keys->push_back(RapidXmlKeysHelper::ValueOf(key));
  }
  return !keys->empty();
}

bool RapidXmlKeysReader::ListApplications(std::vector<unsigned char>& applications) {
  if (keys_ == nullptr) return false;
  AppendIds(keys_, "application", applications);
  return true;
}

bool RapidXmlKeysReader::ListModules(unsigned char application,
                                     std::vector<unsigned char>& modules) {
  rapidxml::xml_node<char>* application_node =
      RapidXmlKeysHelper::OpenApplicationNode(keys_, application);
  if (application_node == nullptr) return false;
  AppendIds(application_node, "module", modules);
  return true;
}

bool RapidXmlKeysReader::LoadApplicationName(unsigned char application, std::string& name) {
  return RapidXmlKeysHelper::GetName(RapidXmlKeysHelper::OpenApplicationNode(keys_, application),
                                     name);
}

bool RapidXmlKeysReader::LoadModuleName(unsigned char application, unsigned char module,
                                        std::string& name) {
  return RapidXmlKeysHelper::GetName(OpenModule(application, module), name);
}

bool RapidXmlKeysReader::LoadExtradataName(unsigned char application, unsigned char module,
                                           long extradata, std::string& name) {
  const int id = static_cast<int>(static_cast<std::uint32_t>(extradata));
  return RapidXmlKeysHelper::GetName(
      RapidXmlKeysHelper::OpenExtradataNode(OpenModule(application, module), id), name);
}

bool RapidXmlKeysReader::ListModuleSummaries(
    const std::function<void(const ModuleSummary&)>& visit) {
  return Walk(visit, nullptr);
}

bool RapidXmlKeysReader::ListModuleKeys(const ModuleKeysVisit& visit) {
  std::vector<std::string_view> keys;
  return Walk([&](const ModuleSummary& summary) { visit(summary, keys); }, &keys);
}

bool RapidXmlKeysReader::Walk(const std::function<void(const ModuleSummary&)>& visit,
                              std::vector<std::string_view>* keys) {
  if (keys_ == nullptr) return false;
  // One summary, refilled: each name is copied once, however many modules follow it.
  ModuleSummary summary;
  ForEachReachable(
      keys_, "application",
      [&](rapidxml::xml_node<char>* application, unsigned char application_id) {
        summary.application = application_id;
        summary.application_name.clear();
        summary.has_application_name =
            RapidXmlKeysHelper::GetName(application, summary.application_name);
        ForEachReachable(
            application, "module", [&](rapidxml::xml_node<char>* module, unsigned char module_id) {
              summary.module = module_id;
              summary.module_name.clear();
              summary.has_module_name = RapidXmlKeysHelper::GetName(module, summary.module_name);
              if (keys != nullptr) {
                keys->clear();
                for (const rapidxml::xml_node<char>* key =
                         RapidXmlKeysHelper::FirstNamed(module, "softkey");
                     key != nullptr; key = RapidXmlKeysHelper::NextNamed(key, "softkey")) {
                  keys->emplace_back(key->value(), key->value_size());
                }
                summary.keys = keys->size();
              } else {
                summary.keys = CountChildren(module, "softkey");
              }
              visit(summary);
            });
      });
  return true;
}
