#include <gtest/gtest.h>

#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "NestingScan.h"

namespace {

std::size_t TreeDepth(const rapidxml::xml_node<char>* node) {
  std::size_t deepest = 0;
  for (const rapidxml::xml_node<char>* child = node->first_node(); child != nullptr;
       child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    const std::size_t depth = 1 + TreeDepth(child);
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

struct NestingCase {
  std::string document;
  std::size_t depth;
};

const NestingCase kCases[] = {
    {"", 0},
    {"<a/>", 0},
    {"<a></a>", 1},
    {"<a><b/></a>", 1},
    {"<a><b></b><c><d></d></c></a>", 3},
    {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a><b></b></a>", 2},
    {"<a><!-- <b><c> --></a>", 1},
    {"<a><![CDATA[<b><c>]]></a>", 1},
    {"<a><?pi <b><c> ?></a>", 1},
    {"<!DOCTYPE a [ <!ELEMENT a (b)> <!ENTITY x \"<b>\"> ]><a></a>", 1},
    {"<a><!other <b> ></a>", 1},
    {"<a x='<b>' y=\">\"><c></c></a>", 2},
    {"<a>text <b>more</b> text</a>", 2},
    {"<a><b></wrong></other>", 2},
    {"<a><b>", 2},                     // truncated: the parser nests this far before failing
    {"<a><b x=\"unclosed><c><d>", 1},  // the attribute value never ends: no deeper element
    {"</a><b><c>", 0},                 // a closing tag outside every element stops the parser
    // Constructs after which a careless scan would stop or close too early, and count too low.
    {"<r><a></a ><b><c><d></d></c></b></r>", 4},           // blanks before a closing '>'
    {"<!DOCTYPE r [ [ ] <b> ]><r><a><b></b></a></r>", 3},  // '[' nested in the subset
    {"<r><!-- -> </r> --><a><b><c></c></b></a></r>", 4},   // "->" does not end a comment
};

TEST(NestingScanTest, MeasuresElementNesting) {
  for (const NestingCase& c : kCases) {
    EXPECT_EQ(MeasureElementNesting(c.document.c_str(), 100), c.depth) << c.document;
  }
}

// The scan counts elements whose content the parser descends into; a self-closing leaf adds a
// level to the tree but no nested call, hence the one level of difference allowed.
TEST(NestingScanTest, NeverCountsLessThanTheParserBuilds) {
  for (const NestingCase& c : kCases) {
    std::vector<char> buffer(c.document.begin(), c.document.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
      document.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error&) {
      continue;
    }
    EXPECT_GE(MeasureElementNesting(c.document.c_str(), 100) + 1, TreeDepth(&document))
        << c.document;
  }
}

TEST(NestingScanTest, StopsCountingPastTheLimit) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_EQ(MeasureElementNesting(deep.c_str(), kMaxKeyStoreNesting), kMaxKeyStoreNesting + 1);
  EXPECT_EQ(MeasureElementNesting(deep.c_str(), 10), 11u);
}

}  // namespace
