#include "RapidXmlKeysReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <istream>
#include <streambuf>

#include "NestingScan.h"
#include "RapidXmlKeysHelper.h"

namespace {

// An open file descriptor, owned and read through as a stream. The store is opened once and
// everything after the open (the kind of file, its size, its bytes) comes from that one
// descriptor, so a path swapped after the check cannot bring another file in.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int fd) : fd_(fd), buffer_(kBlockSize) {}
  ~DescriptorInput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;

  int fd() const { return fd_; }
  // Whether a read failed; the stream then ended early and its bytes are not the whole file.
  bool failed() const { return failed_; }

 protected:
  int_type underflow() override {
    ssize_t got = 0;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      failed_ = got < 0;
      return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
  int fd_;
  std::vector<char> buffer_;
  bool failed_ = false;
};

// Only regular files with content are loaded. A pipe, a device or a directory would never end
// or never hold a document, and an empty file has no root element anyway.
bool IsLoadableFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

void AppendIds(rapidxml::xml_node<char>* parent, const char* kind,
               std::vector<unsigned char>& ids) {
  for (rapidxml::xml_node<char>* child = parent->first_node(kind); child != nullptr;
       child = child->next_sibling(kind)) {
    int id = 0;
    if (RapidXmlKeysHelper::GetId(child, id)) ids.push_back(static_cast<unsigned char>(id));
  }
}

// Hands `visit` each child of the given kind that a lookup by identifier reaches, with that
// identifier: of the children whose identifier is 0 to 255, the first with each.
template <typename Visit>
void ForEachReachable(rapidxml::xml_node<char>* parent, const char* kind, Visit visit) {
  std::bitset<256> seen;
  for (rapidxml::xml_node<char>* child = parent->first_node(kind); child != nullptr;
       child = child->next_sibling(kind)) {
    int id = 0;
    if (!RapidXmlKeysHelper::GetId(child, id) || id < 0 || id >= static_cast<int>(seen.size()) ||
        seen.test(static_cast<std::size_t>(id))) {
      continue;
    }
    seen.set(static_cast<std::size_t>(id));
    visit(child, static_cast<unsigned char>(id));
  }
}

std::size_t CountChildren(const rapidxml::xml_node<char>* parent, const char* kind) {
  std::size_t count = 0;
  for (const rapidxml::xml_node<char>* child = parent->first_node(kind); child != nullptr;
       child = child->next_sibling(kind)) {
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

  // Without blocking, so that a named pipe at the path is opened, seen and refused.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  DescriptorInput input(fd);
  if (!IsLoadableFile(input.fd())) return false;
  try {
    std::istream stream(&input);
    file_ = std::make_unique<rapidxml::file<char>>(stream);  // the bytes and one zero byte
    if (input.failed()) return false;
    // The parser recurses once per level; a document nested deeper than the format needs
    // would overflow the stack.
    if (MeasureElementNesting(file_->data(), kMaxKeyStoreNesting) > kMaxKeyStoreNesting) {
      return false;
    }
    document_ = std::make_unique<rapidxml::xml_document<char>>();
    document_->parse<0>(file_->data());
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
  for (const rapidxml::xml_node<char>* key = module_node->first_node("softkey"); key != nullptr;
       key = key->next_sibling("softkey")) {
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
              summary.keys = CountChildren(module, "softkey");
              visit(summary);
            });
      });
  return true;
}
