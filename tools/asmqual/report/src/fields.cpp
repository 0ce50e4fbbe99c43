/*
 * Builds the catalogue of metric names for an assembly report. The constant tables list names in
 * display order, under titled groups, and by role: main, better when high, better when low, or
 * merely known. The Fields constructor runs once over them, filling the "{x}" names from the given
 * percentage and tying each "%d" template to one of three threshold lists, and keeps the results
 * in its members. Tables refer to one another by exact text alone, so a metric renamed in one must
 * be renamed in the others. format_threshold later turns a template and one threshold into a
 * printable name.
 */
#include "orvan/asmqual/report/fields.hpp"

namespace orvan::asmqual::report {

namespace {

// Table spellings: "N{x}" and its kin stand for the x-names; a text holding "%d" is a template.
const std::string_view kOrder[] = {
    "Assembly",
    "# contigs (>= %d bp)",
    "Total length (>= %d bp)",
    "# contigs",
    "Largest contig",
    "Total length",
    "Reference length",
    "Estimated reference length",
    "GC (%)",
    "Reference GC (%)",
    "N50",
    "NG50",
    "N{x}",
    "NG{x}",
    "auN",
    "auNG",
    "L50",
    "LG50",
    "L{x}",
    "LG{x}",
    "# total reads",
    "# left",
    "# right",
    "Mapped (%)",
    "Reference mapped (%)",
    "Properly paired (%)",
    "Reference properly paired (%)",
    "Avg. coverage depth",
    "Reference avg. coverage depth",
    "Coverage >= 1x (%)",
    "Reference coverage >= 1x (%)",
    "# large blocks misassemblies",
    "# misassemblies",
    "# misassembled contigs",
    "Misassembled contigs length",
    "# local misassemblies",
    "# scaffold gap ext. mis.",
    "# scaffold gap loc. mis.",
    "# structural variations",
    "# possible TEs",
    "# unaligned mis. contigs",
    "# unaligned contigs",
    "Unaligned length",
    "Genome fraction (%)",
    "Duplication ratio",
    "Avg contig read support",
    "# N's per 100 kbp",
    "# mismatches per 100 kbp",
    "# indels per 100 kbp",
    "# genomic features",
    "# operons",
    "Complete BUSCO (%)",
    "Partial BUSCO (%)",
    "# predicted genes (unique)",
    "# predicted genes (>= %d bp)",
    "# predicted rRNA genes",
    "Largest alignment",
    "Total aligned length",
    "NA50",
    "NGA50",
    "NA{x}",
    "NGA{x}",
    "auNA",
    "auNGA",
    "LA50",
    "LGA50",
    "LA{x}",
    "LGA{x}",
    "K-mer-based compl. (%)",
    "K-mer-based cor. length (%)",
    "K-mer-based mis. length (%)",
    "# k-mer-based misjoins",
};

// One titled section of the report, with its metrics in the order they are to appear. The views
// point at string literals, which live as long as the program, so nothing here owns text; an entry
// made from a temporary string would dangle.
struct GroupSpec {
  std::string_view title;
  std::vector<std::string_view> entries;
};

// Section order and entry order both carry over unchanged into groups_. The four leading spaces of
// an entry such as "    # relocations" belong to its name: they indent it under the preceding
// total, and kLessIsBetter repeats them exactly. Some names here, such as "# mapped", are absent
// from kOrder, while "Unaligned length" is in kOrder but in no group, so neither table can be
// derived from the other. As the entries are vectors, the table is filled during static
// initialisation, and a Fields must be built after that.
const GroupSpec kGroups[] = {
    {"Genome statistics",
     {"Genome fraction (%)",
      "Duplication ratio",
      "Avg contig read support",
      "# genomic features",
      "# operons",
      "Largest alignment",
      "Total aligned length",
      "NG50",
      "NG{x}",
      "auNG",
      "NA50",
      "NA{x}",
      "auNA",
      "NGA50",
      "NGA{x}",
      "auNGA",
      "LG50",
      "LG{x}",
      "LA50",
      "LA{x}",
      "LGA50",
      "LGA{x}",
      "Complete BUSCO (%)",
      "Partial BUSCO (%)"}},
    {"Reads mapping",
     {"# mapped", "Mapped (%)", "# properly paired", "Properly paired (%)", "# singletons", "Singletons (%)",
      "# misjoint mates", "Misjoint mates (%)", "Avg. coverage depth", "Coverage >= %dx (%)"}},
    {"Misassemblies",
     {"# large blocks misassemblies",
      "    # large relocations",
      "    # large translocations",
      "    # large inversions",
      "    # large i/s translocations",
      "# misassemblies",
      "    # relocations",
      "    # translocations",
      "    # inversions",
      "    # interspecies translocations",
      "# misassembled contigs",
      "Misassembled contigs length",
      "# possibly misassembled contigs",
      "    # possible misassemblies",
      "# local misassemblies",
      "# scaffold gap ext. mis.",
      "# scaffold gap loc. mis.",
      "# structural variations",
      "# possible TEs",
      "# unaligned mis. contigs"}},
    {"Unaligned",
     {"# fully unaligned contigs", "Fully unaligned length", "# partially unaligned contigs",
      "Partially unaligned length"}},
    {"Mismatches",
     {"# mismatches per 100 kbp", "# mismatches", "# indels per 100 kbp", "# indels", "    # indels (<= 5 bp)",
      "    # indels (> 5 bp)", "Indels length", "# N's per 100 kbp", "# N's"}},
    {"Statistics without reference",
     {"# contigs", "# contigs (>= %d bp)", "Largest contig", "Total length", "Total length (>= %d bp)", "N50", "N{x}",
      "auN", "L50", "L{x}", "GC (%)"}},
    {"K-mer-based statistics",
     {"K-mer-based compl. (%)", "K-mer-based cor. length (%)", "K-mer-based mis. length (%)",
      "K-mer-based undef. length (%)", "# k-mer-based misjoins", "    # k-mer-based translocations",
      "    # k-mer-based 100kbp relocations"}},
    {"Predicted genes", {"# predicted genes (unique)", "# predicted genes (>= %d bp)", "# predicted rRNA genes"}},
    {"Similarity statistics", {"# similar correct contigs", "# similar misassembled blocks"}},
    {"Reference statistics",
     {"Reference length", "Estimated reference length", "Reference fragments", "Reference GC (%)",
      "Reference genomic features", "Reference operons", "# total reads", "# left", "# right", "# reference mapped",
      "Reference mapped (%)", "# reference properly paired", "Reference properly paired (%)", "# reference singletons",
      "Reference singletons (%)", "# reference misjoint mates", "Reference misjoint mates (%)",
      "Reference avg. coverage depth", "Reference coverage >= %dx (%)"}},
};

// Total lengths appear here with the fixed thresholds 1000, 10000 and 50000 instead of the "%d"
// template, so these three texts are main whatever contig thresholds the constructor receives. A
// length at 5000 has no entry of its own.
const std::string_view kMain[] = {"# contigs",
                                  "Largest contig",
                                  "Total length",
                                  "Largest alignment",
                                  "Total aligned length",
                                  "Total length (>= 1000 bp)",
                                  "Total length (>= 10000 bp)",
                                  "Total length (>= 50000 bp)",
                                  "# large blocks misassemblies",
                                  "# misassemblies",
                                  "Misassembled contigs length",
                                  "# mismatches per 100 kbp",
                                  "# indels per 100 kbp",
                                  "# N's per 100 kbp",
                                  "Genome fraction (%)",
                                  "Duplication ratio",
                                  "Avg contig read support",
                                  "Mapped (%)",
                                  "Properly paired (%)",
                                  "Singletons (%)",
                                  "Misjoint mates (%)",
                                  "# genomic features",
                                  "# operons",
                                  "Complete BUSCO (%)",
                                  "Partial BUSCO (%)",
                                  "NGA50",
                                  "LGA50",
                                  "# predicted genes (unique)",
                                  "# predicted rRNA genes",
                                  "Avg. coverage depth",
                                  "Coverage >= 1x (%)",
                                  "K-mer-based compl. (%)",
                                  "# k-mer-based misjoins"};

// Holds both the template "Total length (>= %d bp)" and three spelled-out thresholds. The
// constructor does not expand "%d" for this set, so a length at 5000 is found by its template
// text, whereas one at 1000 is found by either text. Coverage has the template form alone.
const std::string_view kMoreIsBetter[] = {"Largest contig",
                                          "Total length",
                                          "Total length (>= %d bp)",
                                          "Total length (>= 1000 bp)",
                                          "Total length (>= 10000 bp)",
                                          "Total length (>= 50000 bp)",
                                          "Largest alignment",
                                          "Total aligned length",
                                          "N50",
                                          "NG50",
                                          "auN",
                                          "auNG",
                                          "NA50",
                                          "NGA50",
                                          "auNA",
                                          "auNGA",
                                          "Genome fraction (%)",
                                          "Avg contig read support",
                                          "# genomic features",
                                          "# operons",
                                          "# predicted genes (unique)",
                                          "# predicted genes (>= %d bp)",
                                          "# predicted rRNA genes",
                                          "Complete BUSCO (%)",
                                          "# mapped",
                                          "Mapped (%)",
                                          "# properly paired",
                                          "Properly paired (%)",
                                          "K-mer-based compl. (%)",
                                          "K-mer-based cor. length (%)",
                                          "Avg. coverage depth",
                                          "Coverage >= %dx (%)",
                                          "N{x}",
                                          "NG{x}",
                                          "NA{x}",
                                          "NGA{x}"};

// Shares no name with kMoreIsBetter, and an addition must keep it so, or a metric would count as
// better in both directions. Names in neither list, such as "# contigs" and "GC (%)", have no
// preferred direction. Indented breakdown lines need their own entries, because a total and its
// parts are matched separately.
const std::string_view kLessIsBetter[] = {"L50",
                                          "LG50",
                                          "# local misassemblies",
                                          "# misassemblies",
                                          "# misassembled contigs",
                                          "Misassembled contigs length",
                                          "Misassemblies inter-contig overlap",
                                          "# large blocks misassemblies",
                                          "# possibly misassembled contigs",
                                          "    # possible misassemblies",
                                          "# unaligned contigs",
                                          "Unaligned length",
                                          "# ambiguously mapped contigs",
                                          "Extra bases in ambiguously mapped contigs",
                                          "# N's",
                                          "# N's per 100 kbp",
                                          "Partial BUSCO (%)",
                                          "# singletons",
                                          "Singletons (%)",
                                          "# misjoint mates",
                                          "Misjoint mates (%)",
                                          "K-mer-based mis. length (%)",
                                          "K-mer-based undef. length (%)",
                                          "# k-mer-based misjoins",
                                          "LA50",
                                          "LGA50",
                                          "Duplication ratio",
                                          "# indels",
                                          "# indels per 100 kbp",
                                          "# mismatches",
                                          "# mismatches per 100 kbp",
                                          "    # indels (<= 5 bp)",
                                          "    # indels (> 5 bp)",
                                          "Indels length",
                                          "L{x}",
                                          "LG{x}",
                                          "LA{x}",
                                          "LGA{x}",
                                          "    # large relocations",
                                          "    # large translocations",
                                          "    # large inversions",
                                          "    # large i/s translocations",
                                          "    # relocations",
                                          "    # translocations",
                                          "    # inversions",
                                          "    # interspecies translocations",
                                          "# scaffold gap ext. mis.",
                                          "# scaffold gap loc. mis.",
                                          "# structural variations",
                                          "# possible TEs",
                                          "# unaligned mis. contigs",
                                          "# fully unaligned contigs",
                                          "Fully unaligned length",
                                          "# partially unaligned contigs",
                                          "Partially unaligned length"};

// Known names that stand in no list of the catalogue.
const std::string_view kKnownExtra[] = {
    "Total length (>= 1000 bp)",
    "Total length (>= 10000 bp)",
    "Total length (>= 50000 bp)",
    "Coverage >= 5x (%)",
    "Coverage >= 10x (%)",
    "Misassemblies inter-contig overlap",
    "# misassemblies caused by fragmented reference",
    "  # contig misassemblies",
    "    # c. relocations",
    "    # c. translocations",
    "    # c. inversions",
    "    # c. interspecies translocations",
    "  # scaffold misassemblies",
    "    # s. relocations",
    "    # s. translocations",
    "    # s. inversions",
    "    # s. interspecies translocations",
    "# ambiguously mapped contigs",
    "Extra bases in ambiguously mapped contigs",
    "Reference coverage >= 5x (%)",
    "Reference coverage >= 10x (%)",
};

}  // namespace

// The threshold lists are moved into members and kept in the order given, without sorting or
// removal of duplicates. After the initialiser list the parameters are moved-from, so the body
// must read the members instead. The percentage is not range-checked here; it goes into the names
// as plain digits.
Fields::Fields(std::uint32_t x_for_nx, std::vector<std::uint64_t> contig_thresholds,
               std::vector<std::uint64_t> coverage_thresholds, std::vector<std::uint64_t> gene_thresholds)
    : x_for_nx_(x_for_nx),
      contig_thresholds_(std::move(contig_thresholds)),
      coverage_thresholds_(std::move(coverage_thresholds)),
      gene_thresholds_(std::move(gene_thresholds)) {
  const std::string x = std::to_string(x_for_nx_);
  // These eight names must be set before any table is walked, since resolve reads them. With 90
  // they become "N90", "LG90", "NGA90" and so on. With 50, nx_ equals the fixed entry "N50", so
  // order_ then holds two metrics of that name.
  nx_ = "N" + x;
  lx_ = "L" + x;
  ngx_ = "NG" + x;
  nax_ = "NA" + x;
  ngax_ = "NGA" + x;
  lgx_ = "LG" + x;
  lax_ = "LA" + x;
  lgax_ = "LGA" + x;

  // Compares the whole text rather than searching for "{x}", so each spelling needs its own line.
  // A new "{x}" name added to a table but not here would fall through to the last return and keep
  // its braces. Fixed names, including "auN" and "N50", pass through unchanged.
  auto resolve = [&](std::string_view s) -> std::string {
    if (s == "N{x}") return nx_;
    if (s == "L{x}") return lx_;
    if (s == "NG{x}") return ngx_;
    if (s == "NA{x}") return nax_;
    if (s == "NGA{x}") return ngax_;
    if (s == "LG{x}") return lgx_;
    if (s == "LA{x}") return lax_;
    if (s == "LGA{x}") return lgax_;
    return std::string(s);
  };
  // Decides between a plain name and a template on the two characters "%d" alone, so the percent
  // sign in "GC (%)" does not make it a template. "Coverage >= 1x (%)" in kOrder is therefore one
  // plain metric, while "Coverage >= %dx (%)" in kGroups takes the coverage thresholds.
  auto metric = [&](std::string_view s) -> Metric {
    if (s.find("%d") == std::string_view::npos) return Metric::name(resolve(s));
    // Contig thresholds are the fallback, used by "# contigs (>= %d bp)" and "Total length (>= %d
    // bp)". A template for a new kind of threshold would silently get this list unless a test for
    // it is added below.
    const std::vector<std::uint64_t>* list = &contig_thresholds_;
    // Both capitalisations are tested because find is case-sensitive: "Coverage >= %dx (%)" starts
    // with a capital, "Reference coverage >= %dx (%)" does not. Names like "Avg. coverage depth"
    // never get this far, having no "%d".
    if (s.find("Coverage") != std::string_view::npos || s.find("coverage") != std::string_view::npos) {
      list = &coverage_thresholds_;
    } else if (s.find("genes") != std::string_view::npos) {
      list = &gene_thresholds_;
    }
    // The template text goes in unexpanded, so the metric carries its pattern and its thresholds
    // together; no name per threshold is made here.
    return Metric::threshold(std::string(s), *list);
  };

  order_.reserve(std::size(kOrder));
  for (auto s : kOrder) order_.push_back(metric(s));
  // Groups are appended in table order as pairs of title and metrics, using the same conversion as
  // order_. A metric listed in both tables, such as "N50", thus gets the same name or thresholds
  // in both places.
  for (const auto& g : kGroups) {
    std::vector<Metric> entries;
    entries.reserve(g.entries.size());
    for (auto s : g.entries) entries.push_back(metric(s));
    groups_.emplace_back(std::string(g.title), std::move(entries));
  }
  // The three role sets use resolve, not metric: "N{x}" is stored as, say, "N90", but "%d" stays
  // in the text. A lookup for a threshold metric must therefore use the template unless the exact
  // expanded name is listed too.
  for (auto s : kMain) main_fields_.insert(resolve(s));
  for (auto s : kMoreIsBetter) more_is_better_.insert(resolve(s));
  for (auto s : kLessIsBetter) less_is_better_.insert(resolve(s));
  // Runs after order_ and groups_ are complete, because it collects the keys of their metrics.
  // Both are needed: "Assembly" comes only from the order and "# mapped" only from the groups. A
  // name added to a role list alone does not become known.
  for (const auto& m : order_) known_fields_.insert(m.key());
  for (const auto& g : groups_) {
    for (const auto& m : g.second) known_fields_.insert(m.key());
  }
  // These names are stored as written, without resolve, so an "{x}" spelling placed in this table
  // would keep its braces.
  for (auto s : kKnownExtra) known_fields_.insert(std::string(s));
}

// Replaces the first "%d" with the decimal threshold and leaves the rest alone: "Coverage >= %dx
// (%)" with 10 finds the mark at index 12 and gives "Coverage >= 10x (%)". Plain text replacement
// is used, so the later "%" needs no doubling as it would in a printf format. A text without "%d"
// comes back unchanged, and a negative threshold is printed with its sign.
std::string format_threshold(std::string_view templ, std::int64_t threshold) {
  std::string out(templ);
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(threshold));
  return out;
}

}  // namespace orvan::asmqual::report
