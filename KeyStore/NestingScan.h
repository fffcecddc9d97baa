#ifndef KORVEL_KEYSTORE_NESTING_SCAN_H
#define KORVEL_KEYSTORE_NESTING_SCAN_H

#include <cstddef>

// RapidXml parses elements recursively, one stack frame chain per level, so a deeply nested
// document overflows the stack. This scan measures the element nesting of a zero-terminated
// document without recursion, following the tokens that rapidxml::parse<0> reads (comments,
// CDATA sections, processing instructions, a document type declaration with its bracketed
// subset, quoted attribute values, self-closing and closing tags). Where the document has a
// syntax error the scan stops there, as the parser does; it never counts less than the parser
// would nest before reaching that point.

// The deepest element nesting reached, counting stops once it exceeds `limit`.
std::size_t MeasureElementNesting(const char* text, std::size_t limit);

// The nesting the key store accepts: its format needs six levels.
constexpr std::size_t kMaxKeyStoreNesting = 256;

#endif  // KORVEL_KEYSTORE_NESTING_SCAN_H
