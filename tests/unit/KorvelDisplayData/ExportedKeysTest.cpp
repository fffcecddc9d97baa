/*
 * Checks extractexportkeyinfo, which reads an exported key file and writes labelled values to a
 * stream. The cases show its rules: nothing counts until a line holding <keys>, lines are read in
 * pieces of at most 255 characters, and a piece holding several elements prints only one value,
 * picked by a fixed order of test over nine element names. A </key> with no value on its line
 * prints a separator, after which lines are skipped up to the next <key>. It returns 0 for any
 * file it opens and -2, printing nothing, for one it cannot.
 */
#include <gtest/gtest.h>

#include <string>

#include "ExportedKeys.h"
#include "MemoryOutput.h"
#include "TempDir.h"

namespace {

using namespace std::string_literals;

struct ListingCase {
  const char* name;
  std::string content;
  std::string expected;
};

// Printed whenever a key closes, so the expected texts append it after each key's last value.
const std::string kSeparator = "----------------------------\n";

TEST(ExportedKeyListingTest, PrintsLabelledValuesAndSeparators) {
  // The order of test checks application before key_id and module, and key_nb before module,
  // unlike the printed order of the first case. In the 300-character case the piece holds the
  // 8-character <key_id> tag and then 255 - 8 = 247 x's, and the label still gets its line end.
  const ListingCase cases[] = {
      {"all nine elements in file order",
       "<export>\n<keys>\n<key>\n<key_id>K</key_id>\n<key_nb>1</key_nb>\n"
       "<application>App</application>\n<application_ID>71</application_ID>\n"
       "<module>Mod</module>\n<module_ID>10</module_ID>\n<start_date>S</start_date>\n"
       "<computer_name>PC</computer_name>\n<expiration_date>E</expiration_date>\n</key>\n",
       "key ID:K\nkey number:1\nApplication Name:App\nApplication ID:71\nmodule:Mod\n"
       "module ID:10\nstart date:S\ncomputer name:PC\nexpiration date:E\n" +
           kSeparator},
      {"nothing before the <keys> line is looked at, nor the rest of that line",
       "<key_nb>0</key_nb>\n<keys><key_nb>9</key_nb>\n<key_nb>1</key_nb>\n", "key number:1\n"},
      {"no <keys> line", "<key>\n<key_nb>1</key_nb>\n</key>\n", ""},
      {"closing tag on a later line: the value keeps its line end",
       "<keys>\n<module>Designer\n</module>\n", "module:Designer\n\n"},
      {"<key> and a value on one line", "<keys>\n<key><key_nb>3</key_nb>\n", "key number:3\n"},
      {"two elements on a line: the first in the order of test wins",
       "<keys>\n<module>M</module><key_nb>2</key_nb>\n", "key number:2\n"},
      {"three elements on a line: the order of test decides, not the line's",
       "<keys>\n<key_id>K</key_id><module>M</module><application>A</application>\n",
       "Application Name:A\n"},
      {"a value and </key> on one line print no separator and stay inside the key",
       "<keys>\n<key_id>X</key_id></key>\n<key_nb>4</key_nb>\n", "key ID:X\nkey number:4\n"},
      {"between keys, lines are skipped up to the next <key>",
       "<keys>\n<key>\n<key_nb>1</key_nb>\n</key>\n<key_nb>lost</key_nb>\n<key>\n"
       "<key_nb>2</key_nb>\n</key>\n",
       "key number:1\n" + kSeparator + "key number:2\n" + kSeparator},
      {"empty element prints the label alone", "<keys>\n<computer_name></computer_name>\n",
       "computer name:\n"},
      {"lines after </keys> are still handled",
       "<keys>\n</keys>\n<key>\n<key_nb>5</key_nb>\n</key>\n", "key number:5\n" + kSeparator},
      {"tags with attributes or another case are not recognised",
       "<keys>\n<key_nb id=\"1\">1</key_nb>\n<KEY_NB>1</KEY_NB>\n", ""},
      {"CRLF: values cut at their closing tag, or keeping the CR without one",
       "<keys>\r\n<key_nb>1</key_nb>\r\n<module>M\r\n</key>\r\n",
       "key number:1\nmodule:M\r\n\n" + kSeparator},
      {"no line end at the end of the file", "<keys>\n<key_nb>7</key_nb>", "key number:7\n"},
      {"NUL and binary bytes pass through unchanged", "<keys>\n<key_id>a\0b\xfe</key_id>\n"s,
       "key ID:a\0b\xfe\n"s},
      {"a value cut by the 255-character piece prints up to the piece's end",
       "<keys>\n<key_id>" + std::string(300, 'x') + "</key_id>\n",
       "key ID:" + std::string(255 - 8, 'x') + "\n"},
      {"empty file", "", ""},
  };
  // One directory serves every case, and each case writes the same file name before it is read.
  TempDir dir;
  for (const ListingCase& c : cases) {
    MemoryOutput out;
    // The result is 0 for every case, including the empty file and files without <keys>, so only
    // the printed text tells them apart.
    EXPECT_EQ(extractexportkeyinfo(dir.Write("keys.xml", c.content), out.file()), 0) << c.name;
    EXPECT_EQ(out.text(), c.expected) << c.name;
  }
}

TEST(ExportedKeyListingTest, UnopenableFilePrintsNothingAndReportsMinusTwo) {
  TempDir dir;
  // A missing file and an empty path both fail to open, and neither may print anything.
  for (const std::string& path : {dir.path() + "/missing.xml", std::string()}) {
    MemoryOutput out;
    EXPECT_EQ(extractexportkeyinfo(path, out.file()), -2) << path;
    EXPECT_EQ(out.text(), "") << path;
  }
}

TEST(ExportedKeyListingTest, LinesOfMegabytesAreReadInPieces) {
  TempDir dir;
  // 3 × 1024 × 1024 = 3,145,728 = 12,336 × 255 + 48, so the element after the run starts 48
  // characters into a piece.
  const std::string huge(3 * 1024 * 1024, 'k');
  MemoryOutput out;
  const std::string path =
      dir.Write("keys.xml", "<keys>\n" + huge + "<key_nb>8</key_nb>\n<key_nb>" + huge + "\n");
  EXPECT_EQ(extractexportkeyinfo(path, out.file()), 0);
  // 3 MiB leaves 48 characters in the last piece of the first run, so the element after it
  // is found whole; the second element prints what its first piece holds.
  EXPECT_EQ(out.text(), "key number:8\nkey number:" + std::string(255 - 8, 'k') + "\n");
}

}  // namespace
