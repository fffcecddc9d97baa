#include "RapidXmlKeysReader.h"

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "NestingScan.h"
#include "RapidXmlKeysHelper.h"

namespace {

// rapidxml::file sizes its buffer from tellg(), which is -1 where the file cannot seek to its
// end (a FIFO, a directory, the /proc files that call themselves regular with size 0), and then
// writes through a wild pointer. Only regular files with content reach the loader; an empty
// file has no root element and would not load anyway.
bool IsLoadableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

void AppendIds(rapidxml::xml_node<char>* parent, const char* kind,
               std::vector<unsigned char>& ids) {
  for (rapidxml::xml_node<char>* child = parent->first_node(kind); child != nullptr;
       child = child->next_sibling(kind)) {
    int id = 0;
    if (RapidXmlKeysHelper::GetId(child, id)) ids.push_back(static_cast<unsigned char>(id));
  }
}

}  // namespace

RapidXmlKeysReader::RapidXmlKeysReader(const std::string& path) : path_(path) {}

RapidXmlKeysReader::~RapidXmlKeysReader() { delete document_; }

bool RapidXmlKeysReader::Init() {
  keys_ = nullptr;
  delete document_;
  document_ = nullptr;
  file_.reset();
  try {
    if (!IsLoadableFile(path_)) throw std::runtime_error("not a loadable file: " + path_);
    file_ = std::make_unique<rapidxml::file<char>>(path_.c_str());
    if (MeasureElementNesting(file_->data(), kMaxKeyStoreNesting) > kMaxKeyStoreNesting) {
      throw std::runtime_error("key store nests too deep: " + path_);
    }
    document_ = new rapidxml::xml_document<char>();
    document_->parse<0>(file_->data());
    rapidxml::xml_node<char>* root = document_->first_node("TARN_KORVEL_DATA_KEYS");
    if (root == nullptr) return false;
    keys_ = root->first_node("keys");
    return keys_ != nullptr;
  } catch (const std::exception&) {
    keys_ = nullptr;
    return false;
  }
}

rapidxml::xml_node<char>* RapidXmlKeysReader::OpenModule(unsigned char application,
                                                         unsigned char module) const {
  return RapidXmlKeysHelper::OpenModuleNode(
      RapidXmlKeysHelper::OpenApplicationNode(keys_, application), module);
}

bool RapidXmlKeysReader::LoadKey(unsigned char application, unsigned char module,
                                 std::string* key) {
  std::vector<std::string> keys;
  // Through the interface, so that a derived reader's LoadKeys is the one asked.
  IKeyReader& reader = *this;
  if (!reader.LoadKeys(application, module, &keys) || keys.size() != 1) return false;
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
