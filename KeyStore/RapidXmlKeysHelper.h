#ifndef KORVEL_KEYSTORE_RAPID_XML_KEYS_HELPER_H
#define KORVEL_KEYSTORE_RAPID_XML_KEYS_HELPER_H

#include <rapidxml/rapidxml.hpp>
#include <string>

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
};

#endif  // KORVEL_KEYSTORE_RAPID_XML_KEYS_HELPER_H
