#include <gtest/gtest.h>

#include <string>

#include "CustomerData.h"
#include "MemoryOutput.h"
#include "TempDir.h"

namespace {

using namespace std::string_literals;

customerData Record(std::string company, std::string last, std::string first, std::string email,
                    std::string phone) {
  customerData data;
  data.company_name = std::move(company);
  data.last_name = std::move(last);
  data.first_name = std::move(first);
  data.email = std::move(email);
  data.phone = std::move(phone);
  return data;
}

void ExpectRecord(const customerData& actual, const customerData& expected,
                  const std::string& context) {
  EXPECT_EQ(actual.company_name, expected.company_name) << context;
  EXPECT_EQ(actual.last_name, expected.last_name) << context;
  EXPECT_EQ(actual.first_name, expected.first_name) << context;
  EXPECT_EQ(actual.email, expected.email) << context;
  EXPECT_EQ(actual.phone, expected.phone) << context;
}

const customerData kBefore = Record("old co", "old last", "old first", "old@mail", "000");

struct ReadCase {
  const char* name;
  std::string content;
  customerData expected;  // starting from kBefore
};

TEST(GetCustomerInfoTest, ReadsTheFirstFiveFieldLinesAfterTheMarker) {
  const std::string long_value(300, 'x');
  const ReadCase cases[] = {
      {"complete file",
       "<customer_info>\n <company_name>Acme</company_name>\n <last_name>Doe</last_name>\n"
       " <first_name>John</first_name>\n <email>j@d.example</email>\n <phone>123</phone>\n"
       "</customer_info>\n",
       Record("Acme", "Doe", "John", "j@d.example", "123")},
      {"no marker line: nothing read", "<company_name>Acme</company_name>\n<phone>1</phone>\n",
       kBefore},
      {"field on the marker line and before it is not read",
       "<phone>9</phone>\n<customer_info><company_name>Acme</company_name>\n<last_name>D</"
       "last_name>\n",
       Record("old co", "D", "old first", "old@mail", "000")},
      {"empty element clears the field", "<customer_info>\n<email></email>\n",
       Record("old co", "old last", "old first", "", "000")},
      {"first tag in the fixed order decides the line",
       "<customer_info>\n<last_name>B</last_name><company_name>A</company_name>\n",
       Record("A", "old last", "old first", "old@mail", "000")},
      {"sixth field line is not read",
       "<customer_info>\n<company_name>C1</company_name>\n<company_name>C2</company_name>\n"
       "<last_name>L</last_name>\n<first_name>F</first_name>\n<email>E</email>\n<phone>P</phone>\n",
       Record("C2", "L", "F", "E", "000")},
      {"lines without a tag do not count",
       "<customer_info>\n\n<other>x</other>\n<phone>5</phone>\n",
       Record("old co", "old last", "old first", "old@mail", "5")},
      {"indentation allowed, blanks inside kept", "<customer_info>\n\t  <phone> 123 </phone>\n",
       Record("old co", "old last", "old first", "old@mail", " 123 ")},
      {"CRLF after the closing tag is cut away", "<customer_info>\r\n<phone>7</phone>\r\n",
       Record("old co", "old last", "old first", "old@mail", "7")},
      {"no closing tag: value keeps the line end", "<customer_info>\n<phone>7\n",
       Record("old co", "old last", "old first", "old@mail", "7\n")},
      {"closing tag before the opening tag: value runs to the end of the piece",
       "<customer_info>\n</phone><phone>7\n",
       Record("old co", "old last", "old first", "old@mail", "7\n")},
      {"no line end at the end of the file", "<customer_info>\n<phone>7</phone>",
       Record("old co", "old last", "old first", "old@mail", "7")},
      {"line longer than 255: value cut at the piece, the rest passed over",
       "<customer_info>\n<phone>" + long_value + "</phone>\n<email>e</email>\n",
       Record("old co", "old last", "old first", "e", std::string(255 - 7, 'x'))},
      {"NUL and binary bytes pass through", "<customer_info>\n<phone>1\0002\xff</phone>\n"s,
       Record("old co", "old last", "old first", "old@mail", "1\0002\xff"s)},
      {"empty file", "", kBefore},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    customerData data = kBefore;
    EXPECT_EQ(getcustomerinfo(data, dir.Write("userinfo.xml", c.content)), 0) << c.name;
    ExpectRecord(data, c.expected, c.name);
  }
}

TEST(GetCustomerInfoTest, MissingFileLeavesTheRecordAndReportsMinusTwo) {
  TempDir dir;
  customerData data = kBefore;
  EXPECT_EQ(getcustomerinfo(data, dir.path() + "/missing.xml"), -2);
  ExpectRecord(data, kBefore, "missing file");
}

TEST(GetCustomerInfoTest, DirectoryReadsAsAnEmptyFile) {
  TempDir dir;
  customerData data = kBefore;
  EXPECT_EQ(getcustomerinfo(data, dir.path()), 0);
  ExpectRecord(data, kBefore, "directory");
}

TEST(PrintWithEmptyTest, PrintsLabelsOrEmptyFormsInDisplayOrder) {
  MemoryOutput full;
  Record("Acme", "Doe", "John", "j@d", "1").printwithempy(full.file());
  EXPECT_EQ(full.text(), "company_name=Acme\nlast name=Doe\nfirst name=John\nemail=j@d\nphone=1\n");

  MemoryOutput empty;
  customerData().printwithempy(empty.file());
  EXPECT_EQ(empty.text(),
            "company name(<empty>)\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
            "phone(<empty>)\n");

  MemoryOutput mixed;
  Record("", "L\n", "", "e", "").printwithempy(mixed.file());
  EXPECT_EQ(mixed.text(),
            "company name(<empty>)\nlast name=L\n\nfirst name(<empty>)\nemail=e\nphone(<empty>)\n");
}

}  // namespace
