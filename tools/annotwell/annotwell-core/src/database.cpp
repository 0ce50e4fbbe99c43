// The annotation stages found under the database folder, in the order the cascade works
// through them.
#include <fmt/format.h>

#include <algorithm>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::annotwell::database {

namespace fs = std::filesystem;

namespace {
bool regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A name part that is not valid text names nothing here: empty.
std::string text_or_empty(const fs::path& part) {
  std::string t = part.string();
  return base::utf8::is_valid(t) ? t : std::string();
}
}  // namespace

std::vector<AnnotationDb> discover(const RunOptions& options) {
  std::vector<AnnotationDb> stages;
  if (!options.dbdir) {
    log::warn("annotwell_core::database", "No --dbdir provided; CDS annotation cascade will be empty.");
    return stages;
  }
  const fs::path& d = *options.dbdir;
  const fs::path k = d / "kingdom" / kingdom_name(options.kingdom);
  struct Set {
    const char* file;
    const char* prefix;
    std::optional<double> evalue;
    std::optional<std::uint32_t> coverage;
  };
  for (const Set& s : {Set{"IS", "similar to AA sequence:ISfinder:", 1e-30, 90},
                       Set{"AMR", "similar to AA sequence:BARRGD:", 1e-300, 90},
                       Set{"sprot", "similar to AA sequence:UniProtKB:", std::nullopt, std::nullopt}}) {
    if (regular(k / s.file)) stages.push_back({s.evalue, k / s.file, s.prefix, s.coverage, SearchKind::Lsearch});
  }
  if (options.kingdom != Kingdom::Viruses) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(d / "hmm", ec), end;
    while (!ec && it != end) {
      const fs::path& p = it->path();
      // A library whose name is not valid text is passed over.
      if (p.extension() == ".hmm" && base::utf8::is_valid(p.stem().string())) names.push_back(p.stem().string());
      it.increment(ec);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      stages.push_back({std::nullopt, d / "hmm" / (n + ".hmm"), fmt::format("protein motif:{}:", n), std::nullopt,
                        SearchKind::Profeng3});
    }
  }
  if (options.usegenus && !options.genus.empty() && regular(d / "genus" / (options.genus + ".pin"))) {
    stages.push_back({std::nullopt, d / "genus" / options.genus, "similar to AA sequence:RefSeq:", std::nullopt,
                      SearchKind::Lsearch});
  }
  if (options.hmms) {
    const fs::path& p = *options.hmms;
    fs::path a = p, b = p;
    a.replace_extension("hmm.p3i");
    std::string old = text_or_empty(p.extension());  // ".lib" gives "lib"
    if (!old.empty()) old.erase(0, 1);
    b.replace_extension("." + old + ".p3i");
    if (regular(a) || regular(b)) {
      std::string stem = p.has_filename() ? text_or_empty(p.stem()) : std::string();
      std::string prefix =
          options.compliant ? std::string() : fmt::format("protein motif:{}:", stem.empty() ? "user" : stem);
      stages.push_back({std::nullopt, p, prefix, std::nullopt, SearchKind::Profeng3});
    }
  }
  if (options.proteins) {
    const fs::path& f = *options.proteins;
    std::string name = f.has_filename() ? text_or_empty(f.filename()) : std::string();
    std::string prefix =
        options.compliant ? std::string() : fmt::format("similar to AA sequence:{}:", name.empty() ? "user" : name);
    stages.push_back({std::nullopt, options.outdir / "proteins", prefix, std::nullopt, SearchKind::Lsearch});
  }
  return stages;
}

void prepare_user_proteins(const RunOptions& options) {
  if (!options.proteins) return;
  const fs::path base = options.outdir / "proteins";
  log::info("annotwell_core::database",
            fmt::format("Building the protein search database of {} at {}", options.proteins->string(), base.string()));
  // Each protein is named by the whole first word of its header: read as an identifier of its
  // own, a name holding bars such as sp|P0A7B8|NAME would come back from the search as "sp", and the
  // rest of the header (EC number included) would be taken for its EC number.
  try {
    search::cli::makelsearchdb::run(
        search::cli::makelsearchdb::Args::for_lib_call(options.proteins->string(), base.string(), "prot"));
  } catch (const std::exception& e) {
    throw CoreError::tool_failed("makelsearchdb", e.what());
  }
}

}  // namespace orvan::annotwell::database
