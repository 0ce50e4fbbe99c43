/*
 * Keeps a catalogue of typing schemes, one per visible subfolder of the data folder. Discovery
 * records the folder names only; a scheme's files are parsed when it is first asked for and then
 * come from a cache. The plain name list therefore reads no scheme file, while the long and info
 * listings load each scheme in turn.
 */
#include "orvan/seqtyper/pubmlst.hpp"

#include <algorithm>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::seqtyper {

PubMlst PubMlst::discover(const std::filesystem::path& datadir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(datadir, ec)) throw base::Error(datadir.string() + " is not a directory");
  fs::directory_iterator it(datadir, ec);
  if (ec) throw base::Error(datadir.string() + " is not a directory: " + ec.message());
  PubMlst p;
  p.datadir_ = datadir;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw base::Error(ec.message());
    std::string name = base::utf8::decode_lossy(it->path().filename().string());
    if (name.empty() || name.front() == '.') continue;
    // A separate code for the type test keeps its failure out of the walk's own error; such an
    // entry is passed over.
    std::error_code dec;
    if (!fs::is_directory(it->path(), dec)) continue;
    p.names_.push_back(std::move(name));
  }
  // A failed increment makes the iterator equal to the end one, so the loop stops and the error is
  // first seen here.
  if (ec) throw base::Error(ec.message());
  return p;
}

bool PubMlst::has(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

Scheme PubMlst::get(const std::string& name) const {
  auto it = cache_.find(name);
  if (it != cache_.end()) return it->second;
  Scheme s = Scheme::load(datadir_, name);
  // Filled from a const method with no lock taken here. A load that throws stores nothing, so the
  // next call tries again.
  cache_.emplace(name, s);
  return s;
}

std::vector<std::string> PubMlst::names() const {
  auto v = names_;
  std::sort(v.begin(), v.end());
  return v;
}

std::string PubMlst::list_line() const {
  std::string out;
  for (auto& n : names()) {
    if (!out.empty()) out.push_back(' ');
    out += n;
  }
  return out;
}

std::vector<Row> PubMlst::longlist_rows() const {
  std::vector<Row> rows;
  // Rows follow the directory's order, unlike info_rows, which sorts.
  for (auto& n : names_) {
    Scheme s = get(n);
    Row r{s.name};
    r.insert(r.end(), s.loci.begin(), s.loci.end());
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<Row> PubMlst::info_rows() const {
  std::vector<Row> rows{{"SCHEME", "LOCII", "TYPES", "ALLELES", "DATE", "LOCII_NAMES"}};
  for (auto& n : names()) {
    Scheme s = get(n);
    std::string joined;
    for (std::size_t i = 0; i < s.loci.size(); ++i) {
      if (i) joined.push_back(' ');
      joined += s.loci[i];
    }
    rows.push_back({s.name, std::to_string(s.loci.size()), std::to_string(s.profiles.size()),
                    std::to_string(s.num_alleles()), s.version, joined});
  }
  return rows;
}

}  // namespace orvan::seqtyper
