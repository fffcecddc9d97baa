// Files that other programs write, at their worst: each gets its ordinary result, with no
// crash, no hang, and, for the line-based readers, memory that does not grow with the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using HostileFilesTest = ConsoleTest;

// Writes `count` copies of `chunk` to `path` without holding them all in memory.
void WriteRepeated(const std::string& path, const std::string& head, const std::string& chunk,
                   long count, const std::string& tail) {
  // The parent folder is created first, so the stream can open a path whose folder does not exist
  // yet; a failed open would silently drop every write below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  // One block of 1000 chunks is built once, then whole blocks and the leftover chunks are written.
  // For 10 MB of one-byte filler, 10485760 copies make 10485 blocks plus 760 single chunks,
  // exactly `count` in all.
  for (int i = 0; i < 1000; ++i) block += chunk;
  for (long i = 0; i < count / 1000; ++i) out << block;
  for (long i = 0; i < count % 1000; ++i) out << chunk;
  out << tail;
}

// A single line of 10 or of 100 megabytes is read in pieces: the same output, and a peak of
// memory that does not grow with the line.
TEST_F(HostileFilesTest, SingleLinesOf100MegabytesAreReadInPieces) {
  TempDir dir;
  const std::string listing = dir.path() + "/keys.xml";
  // Each reader's expected value is cut to 255 characters minus its opening tag: 247 'k' after the
  // 8 of <key_id>, 248 '9' after the 7 of <phone>. The report's filler has no newline, so its one
  // member name counts as one entry, not imported.
  const struct {
    const char* name;
    std::string file;
    std::string head;
    std::string filler;
    std::string tail;
    std::vector<std::string> args;
    std::string out;
  } readers[] = {
      {"listing",
       listing,
       "<keys>\n<key_id>",
       "k",
       "</key_id>\n",
       {"-file" + listing},
       "key ID:" + std::string(255 - 8, 'k') + "\n"},
      {"report",
       TestRoot::ImportReport(),
       "",
       "x",
       "\"ImportSucceed\": false\n",
       {"-r"},
       "0 out of 1 keys imported.\n"},
      {"customer details",
       TestRoot::CustomerFile(),
       "<customer_info>\n<phone>",
       "9",
       "</phone>\n",
       {"-c"},
       "company name(<empty>)\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\nphone=" +
           std::string(255 - 7, '9') + "\n"},
  };
  for (const auto& reader : readers) {
    long peak_kib[2] = {0, 0};
    const long megabytes[2] = {10, 100};
    for (int i = 0; i < 2; ++i) {
      // The filler is one byte, so megabytes * 1024 * 1024 copies make a file of exactly that many
      // megabytes.
      WriteRepeated(reader.file, reader.head, reader.filler, megabytes[i] * 1024 * 1024,
                    reader.tail);
      RunOptions options;
      options.measure_peak_memory = true;
      const RunResult run = RunConsole(reader.args, options);
      EXPECT_EQ(run.out, reader.out) << reader.name << ", " << megabytes[i] << " MB";
      EXPECT_EQ(run.exit_status, 0) << reader.name << ", " << megabytes[i] << " MB";
      peak_kib[i] = run.peak_kib;
    }
    // The 100 MB file is removed before the next reader's file is written.
    std::filesystem::remove(reader.file);
    // A peak of 0 would mean no measurement, and 0 - 0 would pass the limit below without proving
    // anything.
    ASSERT_GT(peak_kib[0], 0) << reader.name;
    // Holding the whole line would add about 90 MB between the two runs; a growth of less than 1
    // MiB shows that the memory used does not follow the line's length.
    EXPECT_LT(peak_kib[1] - peak_kib[0], 1024)
        << reader.name << ": peak " << peak_kib[0] << " KiB for 10 MB, " << peak_kib[1]
        << " KiB for 100 MB";
  }
}

TEST_F(HostileFilesTest, ExportedKeyFileOfAMillionKeys) {
  TempDir dir;
  const std::string listing = dir.path() + "/keys.xml";
  WriteRepeated(listing, "<keys>\n", "<key>\n<key_nb>7</key_nb>\n</key>\n", 1000000, "</keys>\n");
  const RunResult run = RunConsole({"-file" + listing});
  EXPECT_EQ(run.exit_status, 0);
  const std::string one_key = "key number:7\n----------------------------\n";
  // Asserted, not expected, so a short output stops the test before the last key's substr is taken
  // on a size that underflows.
  ASSERT_EQ(run.out.size(), one_key.size() * 1000000);
  EXPECT_EQ(run.out.substr(0, one_key.size()), one_key);
  EXPECT_EQ(run.out.substr(run.out.size() - one_key.size()), one_key);
}

TEST_F(HostileFilesTest, ReportOfTenMillionEntries) {
  // 200 000 lines of 50 member names each: every name is counted; the last of each line has
  // no value inside its piece and is not claimed as imported.
  std::string line;
  // 50 names times 200 000 lines are counted as 10 000 000 entries; 49 times 200 000 gives the 9
  // 800 000 imported.
  for (int i = 0; i < 50; ++i) line += "ImportSucceed";
  WriteRepeated(TestRoot::ImportReport(), "", line + "\n", 200000, "");
  const RunResult run = RunConsole({"-r"});
  EXPECT_EQ(run.out, "9800000 out of 10000000 keys imported.\n");
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(HostileFilesTest, KeyStoreOf50Megabytes) {
  const std::string module =
      "<module><id>1</id><name>M</name><softkey>7F3A-22C1-9B0E-5D44</softkey></module>\n";
  // Each module line is 80 bytes, and 650000 of them make 52 000 000 bytes. Only the final
  // application 71, module 10 matches, so a single delete with key LAST shows that the whole store
  // was read through.
  WriteRepeated(TestRoot::KeyStore(), "<TARN_KORVEL_DATA_KEYS><keys><application><id>9</id>",
                module, 650000,
                "</application><application><id>71</id><module><id>10</id>"
                "<softkey>LAST</softkey></module></application></keys></TARN_KORVEL_DATA_KEYS>");
  ASSERT_GT(std::filesystem::file_size(TestRoot::KeyStore()), 50000000u);
  const RunResult run = RunConsole({"-d", "71", "10"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(RecordedCalls(), (std::vector<std::vector<std::string>>{
                                 ManagerCall({"--delete", "-a", "71", "-m", "10", "-k", "LAST"})}));
}

TEST_F(HostileFilesTest, FilesThatVanishBetweenRuns) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", {"K"}));
  TestRoot::WriteCustomerFile(CustomerFileText(Customer("", "", "", "", "1")));
  TestRoot::WriteImportReport("\"ImportSucceed\": true\n");
  EXPECT_EQ(RunConsole({"-d", "1", "2"}).exit_status, 0);
  // The first 21 characters are "company name(<empty>)": the customer written above has only a
  // phone.
  EXPECT_EQ(RunConsole({"-c"}).out.substr(0, 21), "company name(<empty>)");
  EXPECT_EQ(RunConsole({"-r"}).out, "1 out of 1 keys imported.\n");

  for (const std::string& file :
       {TestRoot::KeyStore(), TestRoot::CustomerFile(), TestRoot::ImportReport()}) {
    std::filesystem::remove(file);
  }
  // With the files gone, -d fails with 1, -c prints every detail as empty, and -r prints nothing.
  EXPECT_EQ(RunConsole({"-d", "1", "2"}).exit_status, 1);
  EXPECT_EQ(RunConsole({"-c"}).out,
            "company name(<empty>)\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
            "phone(<empty>)\n");
  EXPECT_EQ(RunConsole({"-r"}).out, "");
  // The calls recorded since the start of the test hold only the first -d: the second one never
  // reached the manager console.
  EXPECT_EQ(RecordedCalls().size(), 1u);
}

}  // namespace
