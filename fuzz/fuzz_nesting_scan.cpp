// The nesting scan against the parser it guards: on every document the parser accepts, the scan
// must count at least the nesting the parser built (a self-closing leaf adds a tree level
// without a nested call). Documents the scan finds too deep are not parsed, as in the reader.
#include <cstdint>
#include <rapidxml/rapidxml.hpp>
#include <vector>

#include "NestingScan.h"

namespace {

std::size_t TreeDepth(const rapidxml::xml_node<char>* root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const rapidxml::xml_node<char>*, std::size_t>> pending = {{root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    for (const rapidxml::xml_node<char>* child = node->first_node(); child != nullptr;
         child = child->next_sibling()) {
      if (child->type() == rapidxml::node_element) pending.push_back({child, depth + 1});
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const std::size_t scanned = MeasureElementNesting(text.data(), kMaxKeyStoreNesting);
  if (scanned > kMaxKeyStoreNesting) return 0;
  rapidxml::xml_document<char> document;
  try {
    document.parse<0>(text.data());
  } catch (const rapidxml::parse_error&) {
    return 0;
  }
  if (TreeDepth(&document) > scanned + 1) __builtin_trap();
  return 0;
}
