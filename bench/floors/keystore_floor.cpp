// Floor of the key store: loads the file with rapidxml::file<char> and parses it in place with
// parse<0>, nothing more.
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_utils.hpp>

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  rapidxml::file<char> file(argv[1]);
  auto* document = new rapidxml::xml_document<char>();
  document->parse<0>(file.data());
  const bool found = document->first_node("TARN_KORVEL_DATA_KEYS") != nullptr;
  delete document;
  return found ? 0 : 1;
}
