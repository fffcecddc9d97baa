#ifndef KORVEL_KEYSTORE_RAPID_XML_KEYS_READER_H
#define KORVEL_KEYSTORE_RAPID_XML_KEYS_READER_H

#include <functional>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "IKeyReader.h"

// Reads the key store file whole once, at Init, and answers every query from the parsed tree.
// Values leave the reader as copies, or as views that live only during the call that hands them
// over (ListModuleKeys).
class RapidXmlKeysReader : public IKeyReader {
 public:
  // Keeps a copy of `path`; loads nothing until Init.
  explicit RapidXmlKeysReader(const std::string& path);
  ~RapidXmlKeysReader() override;

  // How the store is parsed. Every value is read from its element, where the parser puts the
  // element's first run of text, so no node is made for the text itself: the store's keys would
  // otherwise double the nodes the parser allocates and the walk passes.
  static constexpr int kParseFlags = rapidxml::parse_no_data_nodes;

  RapidXmlKeysReader(const RapidXmlKeysReader&) = delete;
  RapidXmlKeysReader& operator=(const RapidXmlKeysReader&) = delete;

  // Drops any earlier load, then opens the file once, reads it whole from that descriptor, with
  // the size fstat gives, into one buffer, and parses it in place. Reports false, and the store
  // stays not loaded, when the path is not a readable regular file with content, it grows or
  // shrinks while it is read, the document nests deeper than the format allows, it does not
  // parse, or it has no TARN_KORVEL_DATA_KEYS/keys element. Never throws.
  bool Init() override;
  bool LoadKey(unsigned char application, unsigned char module, std::string* key) override;
  bool LoadKeys(unsigned char application, unsigned char module,
                std::vector<std::string>* keys) override;
  bool ListApplications(std::vector<unsigned char>& applications) override;
  bool ListModules(unsigned char application, std::vector<unsigned char>& modules) override;
  bool LoadApplicationName(unsigned char application, std::string& name) override;
  bool LoadModuleName(unsigned char application, unsigned char module, std::string& name) override;
  bool LoadExtradataName(unsigned char application, unsigned char module, long extradata,
                         std::string& name) override;
  bool ListModuleSummaries(const std::function<void(const ModuleSummary&)>& visit) override;

  // What ListModuleKeys hands over: a module's summary and its key strings, views valid only
  // during the call.
  using ModuleKeysVisit =
      std::function<void(const ModuleSummary&, const std::vector<std::string_view>&)>;
  // The walk of ListModuleSummaries, with each module's key strings as LoadKeys gives them, in
  // store order, straight from the walk: no lookup and no copy per module.
  bool ListModuleKeys(const ModuleKeysVisit& visit);

 private:
  // The walk of both listings; the key strings are gathered into `keys` when it is given.
  bool Walk(const std::function<void(const ModuleSummary&)>& visit,
            std::vector<std::string_view>* keys);

  rapidxml::xml_node<char>* OpenModule(unsigned char application, unsigned char module) const;

  // The file's bytes followed by one zero byte; the document's names and values point into it.
  std::unique_ptr<char[]> file_;
  // Parsed in place over file_, released by the destructor before file_.
  std::unique_ptr<rapidxml::xml_document<char>> document_;
  // The "keys" element inside document_; null while the store is not loaded.
  rapidxml::xml_node<char>* keys_ = nullptr;
  std::string path_;
};

#endif  // KORVEL_KEYSTORE_RAPID_XML_KEYS_READER_H
