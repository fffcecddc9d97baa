#ifndef KORVEL_KEYSTORE_RAPID_XML_KEYS_HELPER_H
#define KORVEL_KEYSTORE_RAPID_XML_KEYS_HELPER_H

#include <cstring>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <string_view>

// Walks a parsed key store. Every function accepts a null node and then reports false or
// yields null, so lookups chain without tests in between. Element names match exactly.
class RapidXmlKeysHelper {
 public:
  RapidXmlKeysHelper() = delete;

  // The value of the node's first "name" child (empty when it has no text).
  static bool GetName(rapidxml::xml_node<char>* node, std::string& name);
  // The node's first "id" child read like strtol base 10, narrowed to its low 32 bits. An "id"
  // child always yields a number (0 when its text has no leading digits).
  static bool GetId(rapidxml::xml_node<char>* node, int& id);
  // The first child of the given kind whose identifier equals `id`; null when there is none.
  static rapidxml::xml_node<char>* OpenApplicationNode(rapidxml::xml_node<char>* keys, int id);
  static rapidxml::xml_node<char>* OpenModuleNode(rapidxml::xml_node<char>* application, int id);
  static rapidxml::xml_node<char>* OpenExtradataNode(rapidxml::xml_node<char>* module, int id);

  // A copy of the element's value, embedded NUL bytes included.
  static std::string ValueOf(const rapidxml::xml_node<char>* node);

  // `node` or the first sibling after it named exactly `name`; null when there is none. What
  // first_node(name) and next_sibling(name) find, compared in one memcmp: the walk over the
  // store passes every key this way.
  template <typename Node>
  static Node* Named(Node* node, std::string_view name) {
    for (; node != nullptr; node = node->next_sibling()) {
      if (node->name_size() == name.size() &&
          std::memcmp(node->name(), name.data(), name.size()) == 0) {
        return node;
      }
    }
    return nullptr;
  }
  // The children of `parent` named `name`: for (auto* c = FirstNamed(p, n); c; c = NextNamed(c,
  // n)).
  template <typename Node>
  static Node* FirstNamed(Node* parent, std::string_view name) {
    return Named(parent->first_node(), name);
  }
  template <typename Node>
  static Node* NextNamed(Node* node, std::string_view name) {
    return Named(node->next_sibling(), name);
  }
};

#endif  // KORVEL_KEYSTORE_RAPID_XML_KEYS_HELPER_H
