#include "RapidXmlKeysHelper.h"

#include <cstdint>
#include <cstdlib>

namespace {

rapidxml::xml_node<char>* OpenChildById(rapidxml::xml_node<char>* parent, std::string_view kind,
                                        int id) {
  if (parent == nullptr) return nullptr;
  for (rapidxml::xml_node<char>* child = RapidXmlKeysHelper::FirstNamed(parent, kind);
       child != nullptr; child = RapidXmlKeysHelper::NextNamed(child, kind)) {
    int child_id = 0;
    if (RapidXmlKeysHelper::GetId(child, child_id) && child_id == id) return child;
  }
  return nullptr;
}

// The number strtol base 10 reads from `text`. Identifiers are nearly always a few plain
// digits; those are read here directly, since every lookup and the walk over the store read
// the identifier of each entry they pass, and anything else is left to strtol.
long ReadNumber(const char* text) {
  constexpr int kPlainDigits = 9;  // cannot overflow a long
  long number = 0;
  int digits = 0;
  for (; digits < kPlainDigits && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    number = number * 10 + (text[digits] - '0');
  }
  if (digits > 0 && text[digits] == '\0') return number;
  return std::strtol(text, nullptr, 10);
}

}  // namespace

bool RapidXmlKeysHelper::GetName(rapidxml::xml_node<char>* node, std::string& name) {
  if (node == nullptr) return false;
  const rapidxml::xml_node<char>* name_node = FirstNamed(node, "name");
  if (name_node == nullptr) return false;
  // Into the room `name` already has: the walk refills one name per module.
  name.assign(name_node->value(), name_node->value_size());
  return true;
}

bool RapidXmlKeysHelper::GetId(rapidxml::xml_node<char>* node, int& id) {
  if (node == nullptr) return false;
  const rapidxml::xml_node<char>* id_node = FirstNamed(node, "id");
  if (id_node == nullptr) return false;
  // The parser ends every value with a zero byte, so strtol stops inside the value.
  const long number = ReadNumber(id_node->value());
  id = static_cast<int>(static_cast<std::uint32_t>(number));
  return true;
}

rapidxml::xml_node<char>* RapidXmlKeysHelper::OpenApplicationNode(rapidxml::xml_node<char>* keys,
                                                                  int id) {
  return OpenChildById(keys, "application", id);
}

rapidxml::xml_node<char>* RapidXmlKeysHelper::OpenModuleNode(rapidxml::xml_node<char>* application,
                                                             int id) {
  return OpenChildById(application, "module", id);
}

rapidxml::xml_node<char>* RapidXmlKeysHelper::OpenExtradataNode(rapidxml::xml_node<char>* module,
                                                                int id) {
  return OpenChildById(module, "extradata", id);
}

std::string RapidXmlKeysHelper::ValueOf(const rapidxml::xml_node<char>* node) {
  return std::string(node->value(), node->value_size());
}
