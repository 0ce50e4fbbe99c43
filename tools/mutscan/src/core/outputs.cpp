// Known-mutation lookup, the mutation rows of a gene and the two result files.
#include <locale.h>

#include <clocale>
#include <cwctype>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/mutscan/results.hpp"

namespace orvan::mutscan {

namespace {

// Touches just the bytes a to z, so the result does not depend on the locale and multi-byte UTF-8
// characters pass through intact. The length stays the same, which the offset arithmetic on
// deleted text relies on.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// Goes down through gene, kind and position and returns null at the first level without an entry,
// so callers have one pointer to test. The result points into db, so db must outlive it and stay
// unchanged.
const AlternativeMap* alternatives_at(const MutationDatabase& db, const std::string& gene, const std::string& kind,
                                      std::int64_t position) {
  const TypeMap* types = db.known_mutations.find(gene);
  if (!types) return nullptr;
  const PositionMap* positions = types->find(kind);
  if (!positions) return nullptr;
  return positions->find(position);
}

// The locale is made on the first call and kept for the life of the process. newlocale gives null
// where the system has no C.UTF-8; the callers test for that and then leave non-ASCII characters
// as they are.
locale_t unicode_ctype() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

struct Row {
  std::vector<std::string> cells;
  bool known = false;
};

}  // namespace

namespace {

// The text with each code point through `map` (a byte that is not UTF-8 is kept as it is and
// given to `map` as none, so that a word ends there).
template <class Map>
std::string map_code_points(std::string_view text, Map&& map) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The loop relies on next_code_point moving i forward even when it decodes nothing. The old
    // offset is kept so that the raw bytes can be copied unchanged.
    std::size_t at = i;
    std::optional<char32_t> decoded = base::utf8::next_code_point(text, i);
    if (!decoded) {
      out.append(text.substr(at, i - at));
      map(std::nullopt);
      continue;
    }
    // The result is dereferenced unchecked, so map must return a value whenever it is given one.
    base::utf8::append_code_point(out, *map(decoded));
  }
  return out;
}

}  // namespace

// Raises the first letter of each run of letters and lowers the rest. Whatever is not a letter
// ends the run, so "beta-lactam" gives "Beta-Lactam" and "b2b" gives "B2B".
std::string title_case_words(std::string_view text) {
  locale_t loc = unicode_ctype();
  bool in_word = false;
  return map_code_points(text, [&](std::optional<char32_t> decoded) -> std::optional<char32_t> {
    if (!decoded) {
      in_word = false;
      return std::nullopt;
    }
    char32_t cp = *decoded;
    auto wc = static_cast<wint_t>(cp);
    // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 0x61 and
    // passes, while '@' (0x40) becomes 0x60, just below 'a', and fails.
    bool alpha = cp < 0x80 ? ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z')
                           : (loc != static_cast<locale_t>(nullptr) && iswalpha_l(wc, loc));
    if (!alpha) {
      in_word = false;
      return cp;
    }
    char32_t mapped = cp;
    if (cp < 0x80) {
      // The two cases of an ASCII letter differ in bit 0x20 alone, so setting it lowers and
      // clearing it raises. This holds for letters only; other characters have already returned
      // above.
      mapped = in_word ? (cp | 0x20) : (cp & ~char32_t{0x20});
    } else if (loc != static_cast<locale_t>(nullptr)) {
      mapped = static_cast<char32_t>(in_word ? towlower_l(wc, loc) : towupper_l(wc, loc));
    }
    // Set after the mapping, which must still see whether an earlier letter opened the word.
    in_word = true;
    return mapped;
  });
}

// Needs no word state: each code point is mapped by itself, one to one, so a character whose
// lower-case form takes several code points is not expanded.
std::string lower_case_text(std::string_view text) {
  locale_t loc = unicode_ctype();
  return map_code_points(text, [&](std::optional<char32_t> decoded) -> std::optional<char32_t> {
    if (!decoded) return std::nullopt;
    char32_t cp = *decoded;
    if (cp < 0x80) {
      if (cp >= 'A' && cp <= 'Z') cp |= 0x20;
    } else if (loc != static_cast<locale_t>(nullptr)) {
      cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
    }
    return cp;
  });
}

// Returns a pointer into db, or null when nothing matches. Substitutions are matched by sample
// amino acid at one position, deletions by searching inside the deleted text, and other kinds at
// two positions in turn.
const KnownMutation* lookup_known_mutation(const MutationDatabase& db, const std::string& base_name,
                                           const FoundMutation& m) {
  if (m.kind == "sub") {
    const AlternativeMap* alts = alternatives_at(db, base_name, "sub", m.position);
    return alts ? alts->find(ascii_upper(m.sample_aa)) : nullptr;
  }
  if (m.kind == "del") {
    std::string d = ascii_upper(m.change);
    std::size_t n = d.size();
    // Tries each offset k into the deleted text at database position end_position + k. With
    // "ACGTTT" and end_position 10, k = 1 looks at position 11, where "CGT" matches at offset 1
    // and is returned. "CGTT" also fits the text there, but its length leaves 1 modulo 3 against 0
    // for the six deleted bases, so it is refused. The first match in map order wins, and an empty
    // change finds nothing.
    for (std::size_t k = 0; k < n; ++k) {
      const AlternativeMap* alts = alternatives_at(db, base_name, "del", m.end_position + static_cast<std::int64_t>(k));
      if (!alts) continue;
      for (const auto& [alt, known] : *alts) {
        std::string a = ascii_upper(alt);
        if (k + a.size() <= n && d.compare(k, a.size(), a) == 0 && a.size() % 3 == n % 3) return &known;
      }
    }
    return nullptr;
  }
  const KnownMutation* candidate = nullptr;
  if (const AlternativeMap* alts = alternatives_at(db, base_name, m.kind, m.position)) {
    candidate = alts->find(ascii_upper(m.sample_aa));
  }
  // Looked up last on purpose: a match on the sample codon at the end position replaces one found
  // by amino acid at the start position.
  if (const AlternativeMap* alts = alternatives_at(db, base_name, m.kind, m.end_position)) {
    if (const KnownMutation* pair = alts->find(ascii_upper(m.sample_codon))) candidate = pair;
  }
  return candidate;
}

// Builds one row of five cells for each mutation, files it as known or unknown, and afterwards
// picks headings or "none found" sentences by counting the resistance cells.
MutationTexts gene_mutation_texts(const MutationDatabase& db, const std::string& gene_name,
                                  const std::string& display_name, const std::vector<FoundMutation>& mutations,
                                  bool unknown_mutations) {
  std::string base_name = gene_base_name(gene_name);
  bool rna = false;
  // Compared with the full gene name, whereas the database lookups use the base name.
  for (const auto& r : db.rna_genes) rna = rna || r == gene_name;
  std::vector<std::string> table, known_rows, unknown_rows;
  std::vector<std::string> resistance_cells;
  std::vector<std::string> previous;
  for (std::size_t idx = 0; idx < mutations.size(); ++idx) {
    const FoundMutation& m = mutations[idx];
    const KnownMutation* hit = lookup_known_mutation(db, base_name, m);
    std::vector<std::string> resistances;
    std::vector<std::string> pmids;
    std::string label = display_name;
    bool known = hit != nullptr;
    if (hit) {
      resistances = hit->resistances;
      pmids = hit->pmids;
      label = hit->gene_label;
    }
    std::string examined = m.kind == "del" ? ascii_upper(m.change) : ascii_upper(m.sample_aa);
    // A '*' in the sample text makes the mutation known when the gene has a stop codon entry, even
    // if the lookup found nothing. The label then stays the display name and the PMID cell is "-";
    // with a hit, the resistance is added to those of the hit.
    if (examined.find('*') != std::string::npos) {
      if (const StopCodonInfo* stop = db.known_stop_codons.find(base_name)) {
        resistances.push_back(stop->resistance);
        known = true;
      }
    }
    std::vector<std::string> cells{
        label + " " + m.name, m.ref_codon + " -> " + m.sample_codon,
        rna ? std::string("RNA mutations")
            : (m.position < 0 ? std::string("Promoter mutations") : m.ref_aa + " -> " + m.sample_aa),
        known ? title_case_words(join(resistances, ", ")) : std::string("Unknown"),
        known && !pmids.empty() ? join(pmids, ", ") : std::string("-")};
    // Stored before the duplicate test. A skipped row still counts below but cannot change the
    // outcome, because the equal row before it has the same cell.
    resistance_cells.push_back(cells[3]);
    // Drops a row only when it equals the one directly before it; the same row after a different
    // one is written again.
    bool duplicate = idx > 0 && cells == previous;
    previous = cells;
    if (duplicate) continue;
    std::string full = join(cells, "\t");
    if (known) {
      known_rows.push_back(rna ? join({cells[0], cells[1], cells[3], cells[4]}, "\t") : full);
      table.push_back(full);
    } else {
      // Filled whatever unknown_mutations says; that flag decides here only whether the row also
      // enters the table.
      unknown_rows.push_back(rna ? join({cells[0], cells[1]}, "\t") : join({cells[0], cells[1], cells[2]}, "\t"));
      if (unknown_mutations) table.push_back(full);
    }
  }
  std::size_t pieces = 0, unknown_pieces = 0;
  for (const std::string& cell : resistance_cells) {
    std::size_t from = 0;
    while (true) {
      // A cell can list several resistances: "Ampicillin, Unknown" counts as two pieces, one of
      // them unknown, so both blocks below get their headings. The space after the comma is
      // trimmed before the comparison.
      std::size_t comma = cell.find(',', from);
      std::string piece = cell.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      ++pieces;
      if (base::utf8::trim_start(piece) == "Unknown") ++unknown_pieces;
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  MutationTexts out;
  out.table_rows = join(table, "\n");
  // Without mutations both counts are 0, so both blocks become their "none found" sentence.
  if (mutations.empty() || unknown_pieces == pieces) {
    out.known_block = "No known mutations found in " + display_name;
  } else {
    out.known_block = std::string(rna ? "Mutation\tNucleotide change\tResistance\tPMID\n"
                                      : "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID\n") +
                      join(known_rows, "\n");
  }
  if (unknown_pieces == 0) {
    out.unknown_block = "No unknown mutations found in " + display_name;
  } else {
    out.unknown_block =
        std::string(rna ? "Mutation\tNucleotide change\n" : "Mutation\tNucleotide change\tAmino acid change\n") +
        join(unknown_rows, "\n");
  }
  return out;
}

// Both texts are complete before the first write, so an exception while they are built leaves
// existing result files untouched.
void write_result_files(const MutationDatabase& db, const std::filesystem::path& out_dir, const GeneResults& results,
                        bool unknown_mutations, double min_cov, double threshold, const std::string& method) {
  std::string text = "Chromosomal point mutations - Results\nSpecies: " + db.species +
                     "\nGenes: " + join(db.genes, ", ") + "\nMapping methode: " + method + "\n\n\nKnown Mutations\n";
  std::string table = "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID";
  std::string unknown_sections;
  for (const auto& [gene, outcome] : results) {
    std::string display = promoter_display_name(gene_base_name(gene));
    text += "\n" + display + "\n";
    // This entry gets its heading and nothing else; its outcome is not looked at.
    if (gene == "excluded") continue;
    if (const std::string* message = std::get_if<std::string>(&outcome)) {
      text += *message + "\n";
      continue;
    }
    const BestHit& best = *std::get<std::unique_ptr<BestHit>>(outcome);
    // A hit that fails both limits is reported here in one sentence. The coverage test further
    // down therefore sees only hits with enough identity.
    if (best.identity < threshold) {
      text += "Gene found with identity, " + float_repr(best.identity) +
              ", below minimum identity threshold: " + float_repr(threshold);
      if (best.coverage < min_cov) {
        text += ". And with coverage, " + float_repr(best.coverage) +
                ", below minimum coverage threshold: " + float_repr(min_cov) + ".\n";
      } else {
        text += "\n";
      }
      continue;
    }
    if (best.coverage < min_cov) {
      text += "Gene found with coverage, " + float_repr(best.coverage) +
              ", below minimum coverage threshold: " + float_repr(min_cov) + "\n";
      continue;
    }
    std::vector<FoundMutation> mutations;
    if (method == "lsearch") {
      // The lists are joined in map order. That order matters, since gene_mutation_texts drops
      // equal rows only when they are neighbours.
      for (const auto& [key, list] : best.hit_mutations) mutations.insert(mutations.end(), list.begin(), list.end());
    } else {
      mutations = best.mutations;
    }
    if (mutations.empty()) {
      text += "No mutations found in " + display + "\n";
      continue;
    }
    // Reached only by genes with mutations, so the others have no heading in the unknown section.
    unknown_sections += "\n" + display + "\n";
    MutationTexts texts = gene_mutation_texts(db, gene, display, mutations, unknown_mutations);
    // The rows are empty when all mutations are unknown and unknown ones are not wanted; adding
    // them would leave a blank line in the table.
    if (!texts.table_rows.empty()) table += "\n" + texts.table_rows;
    text += texts.known_block + "\n";
    unknown_sections += texts.unknown_block + "\n";
  }
  if (unknown_mutations) text += "\n\nUnknown Mutations \n" + unknown_sections;
  auto write = [](const std::filesystem::path& path, const std::string& data) {
    try {
      base::write_file_atomic(path, data);
    } catch (const base::Error& e) {
      throw base::Error(e.root()).context("écriture de " + path.string());
    }
  };
  write(out_dir / "MutScan_results.txt", text);
  write(out_dir / "MutScan_table.txt", table);
}

}  // namespace orvan::mutscan
