// The output files (fsa, gff, tbl, faa, ffn, tsv, txt), the GFF3 feature line and the feature
// sequences. Each file is built whole and put in place by an atomic replace, so a failed run
// never leaves a half-written file under its final name.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/genetic_code.hpp"
#include "text.hpp"

namespace orvan::annotwell {

namespace outputs {

namespace {
// Turns contigs and features into the text of the result files. write_all first completes the
// qualifiers, then goes contig by contig through the sorted features and builds the gff, tbl, faa,
// ffn and tsv texts side by side, so all five list features in the same order. Bases for a feature
// come from feature_sequence, already turned to its strand, and translate makes the protein from
// them. The completed qualifiers stay in the caller's list afterwards.
constexpr const char* kTarget = "annotwell_core::outputs";

// Numbers the bases in TCAG order, U counting as T, so that a codon's index is 16a + 4b + c. Other
// letters, N included, give -1, which must be caught before an index is computed.
int base_code(char c) {
  switch (c) {
    case 'T':
    case 't':
    case 'U':
    case 'u':
      return 0;
    case 'C':
    case 'c':
      return 1;
    case 'A':
    case 'a':
      return 2;
    case 'G':
    case 'g':
      return 3;
    default:
      return -1;
  }
}

// The proteins are translated with the code the genes were predicted with: a code of its own
// table (25, say) read with table 1 would turn its reassigned codons into internal stops. A
// number that names no table reads as table 1.
const base::GeneticCode& table_for(std::uint8_t code) {
  const auto* table = base::find_genetic_code(code);
  return table ? *table : base::kStandardCode;
}

// The start codons this program uses for each code, by codon index (TCAG order).
bool is_start_codon(std::uint8_t code, int index) {
  // ATG, for example, is 2 * 16 + 0 * 4 + 3 = 35.
  auto idx = [](const char* c) { return base_code(c[0]) * 16 + base_code(c[1]) * 4 + base_code(c[2]); };
  std::vector<const char*> starts;
  // Codes 11, 4 and 5 use the lists here in place of the table's own starts; every other code asks
  // its table, or table 1 when the number names none.
  if (code == 11)
    starts = {"TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"};
  else if (code == 4)
    starts = {"TTA", "TTG", "CTG", "ATT", "ATC", "ATA", "ATG", "GTG"};
  else if (code == 5)
    starts = {"TTG", "ATT", "ATC", "ATA", "ATG", "GTG"};
  else
    return table_for(code).is_start(index);
  for (const char* s : starts) {
    if (idx(s) == index) return true;
  }
  return false;
}

// These characters structure the attribute column or the line itself. Left bare, a product "a;b"
// would end its attribute after the a; it is written as a%3Bb.
std::string escape_value(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    switch (c) {
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      case '&':
        out += "%26";
        break;
      case ',':
        out += "%2C";
        break;
      case ';':
        out += "%3B";
        break;
      case '=':
        out += "%3D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void strip_fraction_zeros(std::string& s) {
  // Without a point the zeros are part of the number: 100 must not become 1. With one, 1.500
  // becomes 1.5 and 3.00 becomes 3.
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}
}  // namespace

std::string feature_sequence(std::string_view contig_bases, const Feature& feature) {
  // Features count from 1 with both ends included, while substr counts from 0: 4..9 becomes first
  // 3, last 9, six bases. A start of 0 is read as 1, and an end past the contig is cut back to it.
  std::uint64_t first = feature.start == 0 ? 0 : feature.start - 1;
  std::uint64_t last = std::min<std::uint64_t>(feature.end, contig_bases.size());
  if (first >= last) return {};
  std::string_view stretch = contig_bases.substr(first, last - first);
  // Coordinates refer to the forward strand on both strands, so the stretch is cut first and
  // turned afterwards.
  if (feature.strand == Strand::Reverse) return reverse_complement(stretch);
  return std::string(stretch);
}

// Walks from the last base to the first. The result has the input's length and is in upper case,
// with N for anything but A, C, G and T.
std::string reverse_complement(std::string_view bases) {
  std::string out;
  out.reserve(bases.size());
  for (auto it = bases.rbegin(); it != bases.rend(); ++it) {
    switch (*it) {
      case 'A':
      case 'a':
        out += 'T';
        break;
      case 'C':
      case 'c':
        out += 'G';
        break;
      case 'G':
      case 'g':
        out += 'C';
        break;
      case 'T':
      case 't':
        out += 'A';
        break;
      default:
        out += 'N';
    }
  }
  return out;
}

std::string translate(std::string_view bases, std::uint8_t genetic_code) {
  const auto& table = table_for(genetic_code);
  std::string protein;
  // One or two bases left over at the end are ignored.
  const std::size_t codons = bases.size() / 3;
  protein.reserve(codons);
  for (std::size_t i = 0; i < codons; ++i) {
    int a = base_code(bases[3 * i]), b = base_code(bases[3 * i + 1]), c = base_code(bases[3 * i + 2]);
    // A codon with an unreadable base becomes X, even in first place, where it is not taken for a
    // start.
    if (a < 0 || b < 0 || c < 0) {
      protein += 'X';
      continue;
    }
    int index = a * 16 + b * 4 + c;
    // Only the first codon is read as a start: with code 11, GTGAAATAA gives M, K and a stop,
    // while a GTG further along stays V.
    if (i == 0 && is_start_codon(genetic_code, index))
      protein += 'M';
    else
      protein += table.amino_acid(index);
  }
  // Removes just the closing stop; stops inside the protein remain visible as "*".
  if (!protein.empty() && protein.back() == '*') protein.pop_back();
  return protein;
}

// Writes up to 15 significant digits without trailing zeros, in plain notation for moderate sizes
// and with an exponent for the rest.
std::string gff_score(double s) {
  // Zero and the non-finite values are settled first, because their logarithm gives no usable
  // power of ten for the cast below.
  if (s == 0 || !std::isfinite(s)) {
    if (std::isnan(s)) return "NaN";
    if (std::isinf(s)) return s > 0 ? "inf" : "-inf";
    return std::signbit(s) ? "-0" : "0";
  }
  int x = static_cast<int>(std::floor(std::log10(std::fabs(s))));
  // x is the power of ten of the leading digit, so 14 - x decimals make 15 significant digits. For
  // 1234.5, x is 3 and 11 decimals are printed, then stripped back to 1234.5. The upper limit of
  // 14 keeps the number of decimals from going negative.
  if (x >= -5 && x <= 14) {
    std::string t = fmt::format("{:.{}f}", s, 14 - x);
    strip_fraction_zeros(t);
    return t;
  }
  std::string t = fmt::format("{:.14e}", s);
  // Mantissa and exponent are parted so that zeros are stripped from the mantissa only:
  // 2.50000000000000e+20 becomes 2.5e+20, and the zero of the exponent survives.
  auto e = t.find('e');
  std::string mantissa = t.substr(0, e);
  strip_fraction_zeros(mantissa);
  int exponent = std::stoi(t.substr(e + 1));
  return fmt::format("{}e{}{:02}", mantissa, exponent < 0 ? "-" : "+", std::abs(exponent));
}

std::string gff_attribute(std::string_view tag, const std::vector<std::string_view>& values) {
  std::string out(tag);
  out += '=';
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The comma separates values, which is why escape_value encodes commas within one: the note
    // "a, b" would otherwise read as two notes.
    if (i) out += ',';
    out += escape_value(values[i]);
  }
  return out;
}

std::string gff_line(const Feature& f) {
  static const std::vector<std::string_view> kOrder = {
      "ID",        "Parent", "Target",  "eC_number",  "Name",       "db_xref",  "gene",        "inference",
      "locus_tag", "note",   "product", "protein_id", "rpt_family", "rpt_type", "rpt_unit_seq"};
  // The groups hold views into f's qualifiers, so they are good only while f stays unchanged.
  // Repeated tags are merged here, which lets each tag appear once in the column with all its
  // values.
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> groups;
  for (const auto& [tag, value] : f.qualifiers) {
    // GFF3 reserves tags with an upper-case first letter for its own use, hence the lower-case e.
    std::string_view t = tag == "EC_number" ? std::string_view("eC_number") : std::string_view(tag);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == t; });
    if (it == groups.end()) {
      groups.push_back({t, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(value);
  }
  std::vector<std::string> attributes;
  for (auto name : kOrder) {
    for (const auto& g : groups) {
      if (g.first == name) attributes.push_back(gff_attribute(g.first, g.second));
    }
  }
  // Tags outside the fixed order are not lost: they follow it, in the order in which the feature
  // first used them.
  for (const auto& g : groups) {
    if (std::find(kOrder.begin(), kOrder.end(), g.first) == kOrder.end())
      attributes.push_back(gff_attribute(g.first, g.second));
  }
  std::string attr;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i) attr += ';';
    attr += attributes[i];
  }
  const char* strand = f.strand == Strand::Forward ? "+" : f.strand == Strand::Reverse ? "-" : ".";
  return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}", f.seqid, f.source, type_name(f.ftype), f.start, f.end,
                     f.score ? gff_score(*f.score) : std::string("."), strand, f.ftype == FeatureType::Cds ? "0" : ".",
                     attr);
}

std::vector<std::pair<std::string, std::string>> tbl_qualifiers(const Feature& feature) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [tag, value] : feature.qualifiers) {
    // Tested before the upper-case rule, which would otherwise drop EC_number along with ID,
    // Parent and Name, tags that serve the GFF3 file.
    if (text::lower_ascii(tag) == "ec_number") {
      out.emplace_back(tag, value);
      continue;
    }
    if (tag.empty() || (tag[0] >= 'A' && tag[0] <= 'Z')) continue;
    out.emplace_back(tag, value);
  }
  return out;
}

std::optional<std::string> cog_from_db_xref(std::string_view text) {
  auto cog = text::prefixed_number(text, "COG");
  if (!cog) return std::nullopt;
  return std::string(*cog);
}

void append_fasta_record(std::string& out, std::string_view id, std::string_view description,
                         std::string_view sequence) {
  out += '>';
  out += id;
  if (!description.empty()) {
    out += ' ';
    out += description;
  }
  out += '\n';
  // Lines hold 60 letters and the last one what remains, 125 letters giving 60, 60 and 5. An empty
  // sequence leaves the header alone.
  for (std::size_t i = 0; i < sequence.size(); i += 60) {
    out += sequence.substr(i, 60);
    out += '\n';
  }
}

void write_all(const RunOptions& options, const std::vector<Contig>& contigs, FeatureList& features) {
  log::info(kTarget, fmt::format("Writing outputs to {}/", options.outdir.string()));
  for (auto& f : features) {
    // Done before any text is built, since the gff, tbl, faa, ffn and tsv parts all read the
    // product.
    if (f.ftype == FeatureType::Cds && !f.has_qualifier("product")) f.add_qualifier("product", "hypothetical protein");
    if (auto gene = f.qualifier("gene"); gene && !f.has_qualifier("Name")) f.add_qualifier("Name", std::string(*gene));
  }
  auto path = [&](const char* ext) { return options.outdir / fmt::format("{}.{}", options.prefix, ext); };

  std::string description = fmt::format("[gcode={}] [organism={} {}] [strain={}]", options.gcode, options.genus,
                                        options.species, options.strain);
  if (options.plasmid) description += fmt::format(" [plasmid={}]", *options.plasmid);
  std::string fsa;
  for (const auto& c : contigs) append_fasta_record(fsa, c.id, description, c.bases);
  text::write_output(path("fsa"), fsa);

  std::string gff = "##gff-version 3\n", tbl, faa, ffn;
  std::string tsv = "locus_tag\tftype\tlength_bp\tgene\tEC_number\tCOG\tproduct\n";
  for (const auto& c : contigs) gff += fmt::format("##sequence-region {} 1 {}\n", c.id, c.bases.size());
  std::unordered_map<std::string, std::vector<const Feature*>> by_seqid;
  // Plain pointers into features: from here on the list must not grow, shrink or be reordered
  // until the texts are built.
  for (const auto& f : features) by_seqid[f.seqid].push_back(&f);
  for (const auto& c : contigs) {
    // Written before the lookup, so a contig without features still gets its header in the table.
    tbl += fmt::format(">Feature {}\n", c.id);
    auto found = by_seqid.find(c.id);
    if (found == by_seqid.end()) continue;
    std::vector<const Feature*> group = found->second;
    // Sorted by start, the longer feature first on a tie, then the one without a Parent. A gene
    // and its CDS both at 100..400 thus come out parent first, and features equal in all three
    // keep their order in the list.
    std::stable_sort(group.begin(), group.end(), [](const Feature* a, const Feature* b) {
      if (a->start != b->start) return a->start < b->start;
      if (a->end != b->end) return a->end > b->end;
      return !a->has_qualifier("Parent") && b->has_qualifier("Parent");
    });
    for (const Feature* f : group) {
      gff += gff_line(*f);
      gff += '\n';
      // The feature table shows the strand by the order of the two numbers: a reverse feature at
      // 340..1200 is written as 1200, then 340.
      if (f->strand == Strand::Reverse)
        tbl += fmt::format("{}\t{}\t{}\n", f->end, f->start, type_name(f->ftype));
      else
        tbl += fmt::format("{}\t{}\t{}\n", f->start, f->end, type_name(f->ftype));
      for (const auto& [tag, value] : tbl_qualifiers(*f)) tbl += fmt::format("\t\t\t{}\t{}\n", tag, value);
      std::string nucleotides = feature_sequence(c.bases, *f);
      std::string_view locus = f->qualifier("locus_tag").value_or("");
      std::string_view product = f->qualifier("product").value_or("");
      if (f->ftype == FeatureType::Cds) append_fasta_record(faa, locus, product, translate(nucleotides, options.gcode));
      if (is_numbered(f->ftype)) append_fasta_record(ffn, locus, product, nucleotides);
      // Both ends count, so 340..1200 is 861 bp. The test comes first because the unsigned
      // subtraction would wrap to a huge number if the end lay before the start.
      std::uint64_t length = f->end < f->start ? 1 : f->end - f->start + 1;
      std::string cog = cog_from_db_xref(f->qualifier("db_xref").value_or("")).value_or("");
      tsv += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", locus, type_name(f->ftype), length,
                         f->qualifier("gene").value_or(""), f->qualifier("EC_number").value_or(""), cog, product);
    }
  }
  // In GFF3 everything after this mark is sequence, so it has to follow the last feature line.
  gff += "##FASTA\n";
  for (const auto& c : contigs) append_fasta_record(gff, c.id, "", c.bases);
  text::write_output(path("gff"), gff);
  text::write_output(path("tbl"), tbl);
  text::write_output(path("faa"), faa);
  text::write_output(path("ffn"), ffn);
  text::write_output(path("tsv"), tsv);

  std::uint64_t bases = 0;
  for (const auto& c : contigs) bases += c.bases.size();
  // An ordered map, so the types are listed by name and the summary does not vary with the order
  // of the features.
  std::map<std::string, std::uint64_t> counts;
  for (const auto& f : features) ++counts[std::string(type_name(f.ftype))];
  std::string txt = fmt::format("organism: {} {} {} {}\ncontigs: {}\nbases: {}\n", options.genus, options.species,
                                options.strain, options.plasmid.value_or(""), contigs.size(), bases);
  for (const auto& [name, n] : counts) txt += fmt::format("{}: {}\n", name, n);
  text::write_output(path("txt"), txt);
}

}  // namespace outputs

// Uses the same two calls as the faa file, so with the same code a feature yields the same protein
// in both places.
std::string cds_protein(std::string_view contig_bases, const Feature& feature, std::uint8_t genetic_code) {
  return outputs::translate(outputs::feature_sequence(contig_bases, feature), genetic_code);
}

}  // namespace orvan::annotwell
