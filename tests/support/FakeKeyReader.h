#ifndef KORVEL_TESTS_FAKE_KEY_READER_H
#define KORVEL_TESTS_FAKE_KEY_READER_H

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "IKeyReader.h"

// A key store in memory: the key strings of each application module, as LoadKeys reports
// them, and the modules ListModuleSummaries hands over, as `summaries` says. The listings and
// name lookups answer nothing.
class FakeKeyReader : public IKeyReader {
 public:
  using Module = std::pair<unsigned char, unsigned char>;

  explicit FakeKeyReader(std::map<Module, std::vector<std::string>> keys)
      : keys_(std::move(keys)) {}

  // What ListModuleSummaries hands over, in order; unset, the store counts as not loaded.
  std::optional<std::vector<ModuleSummary>> summaries;

  bool Init() override { return true; }
  bool LoadKey(unsigned char, unsigned char, std::string*) override { return false; }
  bool LoadKeys(unsigned char application, unsigned char module,
                std::vector<std::string>* keys) override {
    const auto found = keys_.find({application, module});
    if (found == keys_.end() || keys == nullptr) return false;
    keys->insert(keys->end(), found->second.begin(), found->second.end());
    return !keys->empty();
  }
  bool ListApplications(std::vector<unsigned char>&) override { return false; }
  bool ListModules(unsigned char, std::vector<unsigned char>&) override { return false; }
  bool LoadApplicationName(unsigned char, std::string&) override { return false; }
  bool LoadModuleName(unsigned char, unsigned char, std::string&) override { return false; }
  bool LoadExtradataName(unsigned char, unsigned char, long, std::string&) override {
    return false;
  }
  bool ListModuleSummaries(const std::function<void(const ModuleSummary&)>& visit) override {
    if (!summaries) return false;
    for (const ModuleSummary& summary : *summaries) visit(summary);
    return true;
  }

 private:
  std::map<Module, std::vector<std::string>> keys_;
};

#endif  // KORVEL_TESTS_FAKE_KEY_READER_H
