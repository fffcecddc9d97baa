/*
 * Tests getcustomerinfo, which fills a customerData record from a file, and printwithempy, which
 * writes the record's five fields out. Every read case starts from kBefore and lists only the
 * fields that the file changes, so any field that the file must not touch has to keep its kBefore
 * value. Unreadable paths are checked separately for their -2 result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CustomerData.h"
#include "MemoryOutput.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using namespace std::string_literals;

// All five fields are compared one by one, with context naming the case in each failure message.
void ExpectRecord(const customerData& actual, const customerData& expected,
                  const std::string& context) {
  EXPECT_EQ(actual.company_name, expected.company_name) << context;
  EXPECT_EQ(actual.last_name, expected.last_name) << context;
  EXPECT_EQ(actual.first_name, expected.first_name) << context;
  EXPECT_EQ(actual.email, expected.email) << context;
  EXPECT_EQ(actual.phone, expected.phone) << context;
}

// Every field is non-empty and distinct, so a field that is wrongly cleared, left alone or swapped
// shows up.
const customerData kBefore = Customer("old co", "old last", "old first", "old@mail", "000");

// One field set to a value, as a row's change from kBefore.
struct Change {
  // A pointer to a member, so that a case can name the field it changes.
  std::string customerData::*field;
  std::string value;
};

struct ReadCase {
  const char* name;
  std::string content;
  // An empty list means the read leaves the record as kBefore.
  std::vector<Change> changes;  // what reading the file changes in kBefore
};

// In the long-line case, the expected value is 255 minus the 7 characters of "<phone>", i.e. 248
// 'x'. The rest of that line is passed over, and email is read from the next line. In the
// sixth-line case, company_name appears twice and counts twice, so C2 wins and the phone line is
// never reached.
TEST(GetCustomerInfoTest, ReadsTheFirstFiveFieldLinesAfterTheMarker) {
  const std::string long_value(300, 'x');
  const ReadCase cases[] = {
      {"complete file",
       "<customer_info>\n <company_name>Acme</company_name>\n <last_name>Doe</last_name>\n"
       " <first_name>John</first_name>\n <email>j@d.example</email>\n <phone>123</phone>\n"
       "</customer_info>\n",
       {{&customerData::company_name, "Acme"},
        {&customerData::last_name, "Doe"},
        {&customerData::first_name, "John"},
        {&customerData::email, "j@d.example"},
        {&customerData::phone, "123"}}},
      {"no marker line: nothing read", "<company_name>Acme</company_name>\n<phone>1</phone>\n", {}},
      {"the marker is found by its text, attributes and all",
       "<customer_info version=\"2\">\n<phone>5</phone>\n",
       {{&customerData::phone, "5"}}},
      {"field on the marker line and before it is not read",
       "<phone>9</phone>\n<customer_info><company_name>Acme</company_name>\n<last_name>D</"
       "last_name>\n",
       {{&customerData::last_name, "D"}}},
      {"empty element clears the field",
       "<customer_info>\n<email></email>\n",
       {{&customerData::email, ""}}},
      {"first tag in the fixed order decides the line",
       "<customer_info>\n<last_name>B</last_name><company_name>A</company_name>\n",
       {{&customerData::company_name, "A"}}},
      {"sixth field line is not read",
       "<customer_info>\n<company_name>C1</company_name>\n<company_name>C2</company_name>\n"
       "<last_name>L</last_name>\n<first_name>F</first_name>\n<email>E</email>\n<phone>P</phone>\n",
       {{&customerData::company_name, "C2"},
        {&customerData::last_name, "L"},
        {&customerData::first_name, "F"},
        {&customerData::email, "E"}}},
      {"lines without a tag do not count",
       "<customer_info>\n\n<other>x</other>\n<phone>5</phone>\n",
       {{&customerData::phone, "5"}}},
      {"indentation allowed, blanks inside kept",
       "<customer_info>\n\t  <phone> 123 </phone>\n",
       {{&customerData::phone, " 123 "}}},
      {"CRLF after the closing tag is cut away",
       "<customer_info>\r\n<phone>7</phone>\r\n",
       {{&customerData::phone, "7"}}},
      {"no closing tag: value keeps the line end",
       "<customer_info>\n<phone>7\n",
       {{&customerData::phone, "7\n"}}},
      {"no line end at the end of the file",
       "<customer_info>\n<phone>7</phone>",
       {{&customerData::phone, "7"}}},
      {"line longer than 255: value cut at the piece, the rest passed over",
       "<customer_info>\n<phone>" + long_value + "</phone>\n<email>e</email>\n",
       {{&customerData::phone, std::string(255 - 7, 'x')}, {&customerData::email, "e"}}},
      {"NUL and binary bytes pass through",
       "<customer_info>\n<phone>1\0002\xff</phone>\n"s,
       {{&customerData::phone, "1\0002\xff"s}}},
      {"empty file", "", {}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    customerData expected = kBefore;
    // Each change is applied to the expected record through its member pointer.
    for (const Change& change : c.changes) expected.*change.field = change.value;
    customerData data = kBefore;
    // The result is 0 even for an empty file or one without a marker.
    EXPECT_EQ(getcustomerinfo(data, dir.Write("userinfo.xml", c.content)), 0) << c.name;
    ExpectRecord(data, expected, c.name);
  }
}

// A file that is missing, or that cannot be read at all (a folder), is told from an empty one:
// -2, and the record untouched.
TEST(GetCustomerInfoTest, WhatCannotBeReadLeavesTheRecordAndReportsMinusTwo) {
  TempDir dir;
  // A missing file and a directory are the two unreadable paths.
  for (const std::string& path : {dir.path() + "/missing.xml", dir.path()}) {
    customerData data = kBefore;
    EXPECT_EQ(getcustomerinfo(data, path), -2) << path;
    ExpectRecord(data, kBefore, path.c_str());
  }
}

TEST(PrintWithEmptyTest, PrintsLabelsOrEmptyFormsInDisplayOrder) {
  MemoryOutput full;
  // Filled fields print as label=value, and the company label keeps its underscore.
  Customer("Acme", "Doe", "John", "j@d", "1").printwithempy(full.file());
  EXPECT_EQ(full.text(), "company_name=Acme\nlast name=Doe\nfirst name=John\nemail=j@d\nphone=1\n");

  MemoryOutput empty;
  customerData().printwithempy(empty.file());
  EXPECT_EQ(empty.text(),
            "company name(<empty>)\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
            "phone(<empty>)\n");

  MemoryOutput mixed;
  // "L\n" is written as it is, so its line break adds a blank line after "last name=L".
  Customer("", "L\n", "", "e", "").printwithempy(mixed.file());
  EXPECT_EQ(mixed.text(),
            "company name(<empty>)\nlast name=L\n\nfirst name(<empty>)\nemail=e\nphone(<empty>)\n");
}

}  // namespace
