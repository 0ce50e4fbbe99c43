/*
 * Finds the marker database's tables in a folder and turns their rows into typed records.
 * load_tables drives the work: it resolves the five paths first and then runs one loader per
 * table. Four loaders give a column list to the shared named-row reader and copy the cells into a
 * record by index, so the column list and the copying code must stay in the same order. The
 * mutation table has its own reader, which looks up columns by header name and tolerates absent
 * ones. Failures leave as exceptions, so a caller gets either a complete DatabaseTables or none.
 * mutation_rows_matching later hands out pointers into the loaded mutation rows.
 */
#include "tables.hpp"

#include "core_error.hpp"
#include "file_text.hpp"
#include "orvan/base/utf8.hpp"
#include "tsv_reader.hpp"

namespace orvan::markerhunt::database {
namespace {

namespace fs = std::filesystem;
using tsv::CellKind;

// The parse result is dereferenced unchecked, so the cell must already be known to hold a number.
// The callers keep to this by passing cells of columns declared CellKind::Float.
double to_float(const std::string& cell) {
  std::string unused;
  return *tsv::parse_float(cell, unused);
}

// Same precondition as to_float, for cells of columns declared CellKind::Int32.
std::int32_t to_int(const std::string& cell) {
  std::string unused;
  return *tsv::parse_int32(cell, unused);
}

// A signed 32-bit decimal: optional sign, digits only, in range; 0 otherwise.
std::int32_t position_or_zero(std::string_view cell) {
  std::string_view d = cell;
  bool negative = false;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    negative = d[0] == '-';
    // One sign at most is removed, so "+-5" fails the digit test below and gives 0.
    d.remove_prefix(1);
  }
  if (d.empty()) return 0;
  std::int64_t v = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Testing after each digit keeps v far below the 64-bit limit however long the cell is. The
    // bound is 2^31 and not INT32_MAX because the sign is applied later: "-2147483648" has to get
    // through the loop.
    if (v > (std::int64_t{1} << 31)) return 0;
  }
  if (negative) v = -v;
  // Refuses the one magnitude the loop lets through that does not fit without a minus sign:
  // "2147483648" gives 0, "-2147483648" is kept.
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<std::int32_t>(v);
}

}  // namespace

// The order of the candidates is their preference: with both fam.tab and fam.tsv in the folder,
// fam.tab is taken and fam.tsv is not looked at.
fs::path find_table_file(const fs::path& folder, const std::vector<std::string>& candidates) {
  for (const std::string& name : candidates) {
    fs::path path = folder / name;
    if (path_present(path)) return path;
  }
  // Builds the quoted list for the message, for example ["fam.tab", "fam.tsv"].
  std::string list = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i) list += ", ";
    list += "\"" + candidates[i] + "\"";
  }
  list += "]";
  throw CoreError(CoreErrorKind::MissingFile,
                  base::utf8::decode_lossy(folder.string()) + " (none of " + list + " found)");
}

std::vector<Family> load_family_table(const fs::path& path) {
  // Built once, on the first call. The position in this list is the cell index used below:
  // "hmm_tc1" is entry 4 and is read as c[4]. Inserting a column shifts the indexes after it, and
  // the cell kind must agree with the converter applied to that cell.
  static const std::vector<tsv::Column> columns = {{"#node_id", CellKind::Text},
                                                   {"parent_node_id", CellKind::Text},
                                                   {"gene_symbol", CellKind::Text},
                                                   {"hmm_id", CellKind::Text},
                                                   {"hmm_tc1", CellKind::Float},
                                                   {"hmm_tc2", CellKind::Float},
                                                   {"lsearchrule_complete_ident", CellKind::Float},
                                                   {"lsearchrule_complete_wp_coverage", CellKind::Float},
                                                   {"lsearchrule_complete_br_coverage", CellKind::Float},
                                                   {"lsearchrule_partial_ident", CellKind::Float},
                                                   {"lsearchrule_partial_wp_coverage", CellKind::Float},
                                                   {"lsearchrule_partial_br_coverage", CellKind::Float},
                                                   {"reportable", CellKind::Int32},
                                                   {"type", CellKind::Text},
                                                   {"subtype", CellKind::Text},
                                                   {"class", CellKind::Text},
                                                   {"subclass", CellKind::Text},
                                                   {"family_name", CellKind::Text}};
  std::vector<Family> out;
  for (auto& c : tsv::read_named_rows(path, columns, "struct Family with 18 elements")) {
    Family f;
    f.node_id = c[0];
    f.parent_node_id = c[1];
    f.gene_symbol = c[2];
    f.hmm_id = c[3];
    f.hmm_tc1 = to_float(c[4]);
    f.hmm_tc2 = to_float(c[5]);
    f.lsearchrule_complete_ident = to_float(c[6]);
    f.lsearchrule_complete_wp_coverage = to_float(c[7]);
    f.lsearchrule_complete_br_coverage = to_float(c[8]);
    f.lsearchrule_partial_ident = to_float(c[9]);
    f.lsearchrule_partial_wp_coverage = to_float(c[10]);
    f.lsearchrule_partial_br_coverage = to_float(c[11]);
    f.reportable = to_int(c[12]);
    f.type = c[13];
    f.subtype = c[14];
    f.class_ = c[15];
    f.subclass = c[16];
    f.family_name = c[17];
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<TaxGroup> load_taxgroup_table(const fs::path& path) {
  static const std::vector<tsv::Column> columns = {
      {"#taxgroup", CellKind::Text}, {"gpipe_taxgroup", CellKind::Text}, {"number_of_nucl_ref_genes", CellKind::Int32}};
  std::vector<TaxGroup> out;
  for (auto& c : tsv::read_named_rows(path, columns, "struct TaxGroup with 3 elements")) {
    // The braces fill TaxGroup in the order its members are declared, so reordering the struct
    // would change which cell lands where.
    out.push_back({c[0], c[1], to_int(c[2])});
  }
  return out;
}

std::vector<SuppressedEntry> load_suppress_table(const fs::path& path) {
  static const std::vector<tsv::Column> columns = {
      {"#taxgroup", CellKind::Text}, {"protein_accession", CellKind::Text}, {"protein_gi", CellKind::OptionalText}};
  std::vector<SuppressedEntry> out;
  for (auto& c : tsv::read_named_rows(path, columns, "struct SuppressedEntry with 3 elements")) {
    // All three members are strings, so a changed member order in SuppressedEntry would still
    // compile and would put the values in the wrong places.
    out.push_back({c[0], c[1], c[2]});
  }
  return out;
}

std::vector<CatalogEntry> load_reference_catalog(const fs::path& path) {
  static const char* const names[] = {"allele",
                                      "gene_family",
                                      "whitelisted_taxa",
                                      "product_name",
                                      "scope",
                                      "type",
                                      "subtype",
                                      "class",
                                      "subclass",
                                      "refseq_protein_accession",
                                      "refseq_nucleotide_accession",
                                      "curated_refseq_start",
                                      "genbank_protein_accession",
                                      "genbank_nucleotide_accession",
                                      "genbank_strand",
                                      "genbank_start",
                                      "genbank_stop",
                                      "refseq_strand",
                                      "refseq_start",
                                      "refseq_stop",
                                      "pubmed_reference",
                                      "blacklisted_taxa",
                                      "synonyms",
                                      "hierarchy_node",
                                      "db_version"};
  // Derives the column list from the names once; every catalog column is plain text, so the names
  // alone are enough.
  static const std::vector<tsv::Column> columns = [] {
    std::vector<tsv::Column> c;
    for (const char* n : names) c.push_back({n, CellKind::Text});
    return c;
  }();
  std::vector<CatalogEntry> out;
  for (auto& c : tsv::read_named_rows(path, columns, "struct CatalogEntry with 25 elements")) {
    CatalogEntry e;
    // Entry i receives the cell of names[i], for example entry 11 for "curated_refseq_start". The
    // targets are all strings, so two swapped entries would compile and silently exchange their
    // columns.
    std::string* fields[] = {&e.allele,
                             &e.gene_family,
                             &e.whitelisted_taxa,
                             &e.product_name,
                             &e.scope,
                             &e.type,
                             &e.subtype,
                             &e.class_,
                             &e.subclass,
                             &e.refseq_protein_accession,
                             &e.refseq_nucleotide_accession,
                             &e.curated_refseq_start,
                             &e.genbank_protein_accession,
                             &e.genbank_nucleotide_accession,
                             &e.genbank_strand,
                             &e.genbank_start,
                             &e.genbank_stop,
                             &e.refseq_strand,
                             &e.refseq_start,
                             &e.refseq_stop,
                             &e.pubmed_reference,
                             &e.blacklisted_taxa,
                             &e.synonyms,
                             &e.hierarchy_node,
                             &e.db_version};
    // The pointers refer to the local e, so its fields must be filled before e is moved into the
    // result. The bound 25 has to match the length of both lists.
    for (std::size_t i = 0; i < 25; ++i) *fields[i] = std::move(c[i]);
    out.push_back(std::move(e));
  }
  return out;
}

// Unlike the other loaders, this one accepts a table that lacks expected columns: their fields
// come out empty, or 0 for the position, and the row is still kept.
std::vector<MutationRow> load_mutation_table(const fs::path& path) {
  std::string error;
  auto read = read_whole_file(path, error);
  if (!read) throw CoreError(CoreErrorKind::Io, error);
  // The lines and cells below are views, so this string has to live until the loop has copied them
  // into rows.
  const std::string text = std::move(*read);
  std::vector<MutationRow> rows;
  bool header_done = false;
  int col_tax = -1, col_acc = -1, col_pos = -1, col_std = -1, col_rep = -1, col_class = -1, col_sub = -1, col_name = -1;
  for (std::string_view line : text_lines(text)) {
    if (!base::utf8::is_valid(line)) throw CoreError(CoreErrorKind::Io, "stream did not contain valid UTF-8");
    // The first line is taken as the header whatever it contains, and it yields no row.
    if (!header_done) {
      header_done = true;
      // Leading '#' characters are dropped so that "#taxgroup" is found as "taxgroup".
      std::string_view h = line;
      while (!h.empty() && h[0] == '#') h.remove_prefix(1);
      std::vector<std::string_view> cells = split_fields(h, '\t');
      auto find = [&](std::string_view name) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
          // Header names are compared without surrounding blanks, and the first of two equal names
          // wins. Data cells are not trimmed.
          if (base::utf8::trim(cells[i]) == name) return static_cast<int>(i);
        }
        return -1;
      };
      col_tax = find("taxgroup");
      col_acc = find("accession_version");
      col_pos = find("mutation_position");
      col_std = find("standard_mutation_symbol");
      // Accepts a table that names this column "mutation_symbol".
      if (col_std < 0) col_std = find("mutation_symbol");
      col_rep = find("reported_mutation_symbol");
      // Without a column of its own, the reported symbol is read from the standard symbol's
      // column, so both fields hold the same text.
      if (col_rep < 0) col_rep = col_std;
      col_class = find("class");
      col_sub = find("subclass");
      col_name = find("mutated_protein_name");
      continue;
    }
    // After the header, a line that starts with '#' is a comment and is skipped like an empty one.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> cells = split_fields(line, '\t');
    auto cell = [&](int c) -> std::string {
      // Covers both an absent column (-1) and a short row: column 5 of a row with 3 cells reads as
      // empty text.
      if (c < 0 || static_cast<std::size_t>(c) >= cells.size()) return {};
      return std::string(cells[static_cast<std::size_t>(c)]);
    };
    MutationRow r;
    r.taxgroup = cell(col_tax);
    r.accession_version = cell(col_acc);
    // An unreadable position does not reject the row; it is stored as 0.
    r.mutation_position = position_or_zero(cell(col_pos));
    r.standard_mutation_symbol = cell(col_std);
    r.reported_mutation_symbol = cell(col_rep);
    r.class_ = cell(col_class);
    r.subclass = cell(col_sub);
    r.mutated_protein_name = cell(col_name);
    rows.push_back(std::move(r));
  }
  return rows;
}

DatabaseTables load_tables(const fs::path& folder) {
  // All five paths are resolved before the first table is read, so an absent catalog is reported
  // even when fam.tab is malformed.
  const fs::path fam = find_table_file(folder, {"fam.tab", "fam.tsv"});
  const fs::path tax = find_table_file(folder, {"taxgroup.tab", "taxgroup.tsv"});
  const fs::path mut = find_table_file(folder, {"AMRProt-mutation.tab", "AMRProt-mutation.tsv"});
  const fs::path sup = find_table_file(folder, {"AMRProt-suppress", "AMRProt-suppress.tsv"});
  const fs::path cat = find_table_file(folder, {"ReferenceGeneCatalog.txt"});
  DatabaseTables t;
  t.families = load_family_table(fam);
  t.taxgroups = load_taxgroup_table(tax);
  t.mutations = load_mutation_table(mut);
  t.suppressed = load_suppress_table(sup);
  t.catalog = load_reference_catalog(cat);
  return t;
}

// Both keys must match exactly, and the matches keep the table's order. The pointers refer to
// elements of rows, so they hold only while that vector is alive and not reallocated.
std::vector<const MutationRow*> mutation_rows_matching(const std::vector<MutationRow>& rows,
                                                       const std::string& accession, const std::string& taxgroup) {
  std::vector<const MutationRow*> out;
  for (const MutationRow& r : rows) {
    if (r.accession_version == accession && r.taxgroup == taxgroup) {
      // Space is reserved at the first match, so a lookup that finds nothing allocates nothing.
      if (out.empty()) out.reserve(4);
      out.push_back(&r);
    }
  }
  return out;
}

}  // namespace orvan::markerhunt::database
