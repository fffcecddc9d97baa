// In-process benchmarks of the readers over inputs in a memory-backed folder (/dev/shm when
// there is one), so that a regression in one reader shows without process noise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CustomerData.h"
#include "ExportedKeys.h"
#include "KeyImportReport.h"
#include "RapidXmlKeysReader.h"

namespace {

// Builds the folder once per process, on the first call, and names it after the process id so that
// two runs at once do not share files; main removes it after the last benchmark.
std::string Folder() {
  static const std::string folder = [] {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string path = base + "/korvel-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Overwrites the file on each call, in binary mode so the bytes on disk are exactly `content`.
// BM_KeyStoreInit and BM_KeyStoreLoadKeys both use keys.xml, so each writes its own store before
// it reads.
std::string Write(const std::string& name, const std::string& content) {
  const std::string path = Folder() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// One /dev/null stream, opened on the first call and shared by every benchmark, so that printing
// costs are paid but nothing reaches the terminal.
std::FILE* Sink() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

// Every key block is the same except key_nb, and there is no XML declaration; the size grows
// linearly with `keys`.
std::string ExportedKeys(int keys) {
  std::string text = "<export>\n  <keys>\n";
  for (int i = 0; i < keys; ++i) {
    text += "    <key>\n      <key_nb>" + std::to_string(i) +
            "</key_nb>\n      <application>Application 7</application>\n"
            "      <application_ID>7</application_ID>\n      <module>Module 3</module>\n"
            "      <module_ID>3</module_ID>\n      <start_date>2026-01-15</start_date>\n"
            "      <computer_name>WS-0001</computer_name>\n"
            "      <expiration_date>2027-01-15</expiration_date>\n"
            "      <key_id>7F3A-22C1-9B0E-5D44</key_id>\n    </key>\n";
  }
  return text + "  </keys>\n</export>\n";
}

// Identifiers count up from 0, and each module holds `keys` softkeys and one extradata entry. For
// example, (2, 50, 8) gives 100 modules and 800 softkeys.
std::string KeyStore(int applications, int modules, int keys) {
  std::string text = "<TARN_KORVEL_DATA_KEYS>\n<keys>\n";
  for (int a = 0; a < applications; ++a) {
    text += "<application><id>" + std::to_string(a) + "</id><name>App</name>\n";
    for (int m = 0; m < modules; ++m) {
      text += "<module><id>" + std::to_string(m) + "</id><name>Mod</name>\n";
      for (int k = 0; k < keys; ++k) text += "<softkey>7F3A-22C1-9B0E-5D44</softkey>\n";
      text += "<extradata><id>0</id><name>Seats</name></extradata></module>\n";
    }
    text += "</application>\n";
  }
  return text + "</keys>\n</TARN_KORVEL_DATA_KEYS>\n";
}

void BM_ExportedKeyListing(benchmark::State& state) {
  const std::string content = ExportedKeys(static_cast<int>(state.range(0)));
  const std::string path = Write("exported-keys.xml", content);
  for (auto _ : state) benchmark::DoNotOptimize(extractexportkeyinfo(path, Sink()));
  // Counting the file's bytes per iteration makes the benchmark report throughput per byte read.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_ExportedKeyListing)->Arg(1000)->Arg(20000);

void BM_KeyImportReport(benchmark::State& state) {
  std::string content;
  // Only entry lines, each ending with a comma, with no enclosing braces or array.
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    content += "    {\"key_id\": \"7F3A-22C1-9B0E-5D44\", \"ImportSucceed\": true},\n";
  }
  const std::string path = Write("report.json", content);
  for (auto _ : state) benchmark::DoNotOptimize(DisplayKeyImportLog(path, Sink()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_KeyImportReport)->Arg(100000);

void BM_KeyStoreInit(benchmark::State& state) {
  const std::string content = KeyStore(static_cast<int>(state.range(0)), 50, 8);
  const std::string path = Write("keys.xml", content);
  // Construction and Init both fall inside the timed loop, so each iteration loads the file anew.
  for (auto _ : state) {
    RapidXmlKeysReader reader(path);
    benchmark::DoNotOptimize(reader.Init());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_KeyStoreInit)->Arg(16)->Arg(128);

void BM_KeyStoreLoadKeys(benchmark::State& state) {
  // The store has applications 0 to 254 with modules 0 to 49, and the query asks for 254 and 49:
  // the last pair written.
  const std::string path = Write("keys.xml", KeyStore(255, 50, 8));
  RapidXmlKeysReader reader(path);
  // On failure the benchmark is reported as an error instead of timing lookups on an empty reader.
  if (!reader.Init()) state.SkipWithError("key store did not load");
  for (auto _ : state) {
    // A fresh vector on each iteration, so no lookup appends to the keys of an earlier one.
    std::vector<std::string> keys;
    benchmark::DoNotOptimize(reader.LoadKeys(254, 49, &keys));
  }
}
BENCHMARK(BM_KeyStoreLoadKeys);

void BM_CustomerFileRead(benchmark::State& state) {
  const std::string path =
      Write("userinfo.xml",
            "<?xml version=\"1.0\"?>\n<customer_info>\n  <company_name>Acme</company_name>\n"
            "  <last_name>Doe</last_name>\n  <first_name>John</first_name>\n"
            "  <email>j@acme.example</email>\n  <phone>123</phone>\n</customer_info>\n");
  for (auto _ : state) {
    // A fresh record on each iteration, so every read fills an empty one.
    customerData data;
    benchmark::DoNotOptimize(getcustomerinfo(data, path));
  }
}
BENCHMARK(BM_CustomerFileRead);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
