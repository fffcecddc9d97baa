#ifndef KORVEL_DISPLAY_DATA_KEY_IDENTITY_H
#define KORVEL_DISPLAY_DATA_KEY_IDENTITY_H

#include <string>
#include <string_view>

// When an exported key and a stored key string are the same key. The key store is parsed as
// XML, so its strings arrive with their entities decoded; an exported key file is read as text,
// so its key IDs arrive as written. Both are compared as the XML parser gives them, and blanks
// around a key (spaces, tabs, line ends) do not count on either side: "A&amp;B" in an exported
// key file is the stored "A&B", and " K1 " is "K1".

// `text` without the blanks around it.
std::string_view WithoutSurroundingBlanks(std::string_view text);

// An exported key's ID as the key store's parser would give it, without the blanks around it:
// XML's five predefined entities and character references (&#65; &#x41;) decoded, the latter as
// UTF-8. A reference that does not decode (unknown, unterminated, past U+10FFFF, a surrogate)
// stays as written.
std::string ComparableKeyId(std::string_view written);

#endif  // KORVEL_DISPLAY_DATA_KEY_IDENTITY_H
