// The profile search of the marker profiles against the input proteins, in process.
#include <unistd.h>

#include "core_error.hpp"
#include "file_text.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/profsearch.hpp"
#include "scratch_file.hpp"
#include "searches.hpp"
#include "tsv_reader.hpp"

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
    // Decimal numbers as the table prints them, a subnormal E-value of a very strong hit
    // included (a conversion that stops at an underflow would lose that hit).
    std::string reason;
    const auto evalue = tsv::parse_float(f[4], reason), score = tsv::parse_float(f[5], reason),
               bias = tsv::parse_float(f[6], reason);
    if (!evalue || !score || !bias) continue;
    h.evalue = *evalue;
    h.score = *score;
    h.bias = *bias;
    if (f.size() >= 9) h.domain_score = tsv::parse_float(f[8], reason);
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
