// The PubMLST data folder: the schemes found in it, loaded once each, and its listings.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "orvan/seqtyper/scheme.hpp"

namespace orvan::seqtyper {

using Row = std::vector<std::string>;

class PubMlst {
 public:
  static PubMlst discover(const std::filesystem::path& datadir);

  bool has(const std::string& name) const;
  Scheme get(const std::string& name) const;
  std::vector<std::string> names() const;
  const std::vector<std::string>& names_in_listing_order() const { return names_; }

  std::string list_line() const;
  std::vector<Row> longlist_rows() const;
  std::vector<Row> info_rows() const;

 private:
  std::filesystem::path datadir_;
  std::vector<std::string> names_;
  mutable std::map<std::string, Scheme> cache_;
};

}  // namespace orvan::seqtyper
