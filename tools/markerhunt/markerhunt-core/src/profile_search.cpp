// The profile search of the marker profiles against the input proteins, in process.
#include <unistd.h>

#include "core_error.hpp"
#include "file_text.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/profsearch.hpp"
#include "scratch_file.hpp"
#include "searches.hpp"

namespace orvan::markerhunt::hmm {

std::vector<ProfileHit> parse_profile_table(const std::string& text) {
  std::vector<ProfileHit> hits;
  for (const std::string& raw : lsearch::split_lines(text)) {
    std::string_view line = base::utf8::trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto f = base::utf8::split_whitespace(line);
    if (f.size() < 7) continue;
    ProfileHit h;
    h.target_name = f[0];
    h.query_name = f[2];
    try {
      std::size_t used = 0;
      std::string e(f[4]), s(f[5]), b(f[6]);
      h.evalue = std::stod(e, &used);
      if (used != e.size()) continue;
      h.score = std::stod(s, &used);
      if (used != s.size()) continue;
      h.bias = std::stod(b, &used);
      if (used != b.size()) continue;
    } catch (const std::exception&) {
      continue;
    }
    if (f.size() >= 9) {
      try {
        std::size_t used = 0;
        std::string d(f[8]);
        const double v = std::stod(d, &used);
        if (used == d.size()) h.domain_score = v;
      } catch (const std::exception&) {
      }
    }
    hits.push_back(std::move(h));
  }
  return hits;
}

std::vector<ProfileHit> run_profsearch(const std::filesystem::path& proteins, const std::filesystem::path& library,
                                       unsigned threads) {
  ScratchFile table("markerhunt-hmm-" + std::to_string(::getpid()) + ".tblout");
  profile::ProfsearchArgs args;
  args.hmm_file = library;
  args.seq_file = proteins;
  args.output = "NUL";
  args.tblout = table.path();
  args.threads = threads == 0 ? 1 : threads;
  try {
    profile::profsearch::run(std::move(args));
  } catch (const std::exception& e) {
    table.keep();
    throw CoreError(CoreErrorKind::Profeng, std::string("profsearch lib call failed: ") + e.what());
  }
  std::string error;
  auto text = read_whole_file(table.path(), error);
  if (!text) {
    table.keep();
    throw CoreError(CoreErrorKind::Io, error);
  }
  return parse_profile_table(*text);
}

}  // namespace orvan::markerhunt::hmm
