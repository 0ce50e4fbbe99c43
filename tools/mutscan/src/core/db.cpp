// Loading of a species folder of the mutation database.
#include "orvan/mutscan/db.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <tuple>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/mutscan/hitcore.hpp"
#include "orvan/mutscan/mismatch.hpp"
#include "orvan/mutscan/results.hpp"

namespace orvan::mutscan {

namespace fs = std::filesystem;

namespace {

// An unreadable file and one that is not valid UTF-8 both end in a base::Error that carries the
// path, so the parsers below work on valid text.
std::string read_text(const fs::path& path) {
  std::string text;
  try {
    text = read_whole_file(path);
  } catch (base::Error& e) {
    throw std::move(e.context("lecture de " + path.string()));
  }
  if (!base::utf8::is_valid(text)) {
    throw base::Error(not_text_reason(text)).context("lecture de " + path.string());
  }
  return text;
}

// Empty pieces are kept, so tab-separated columns hold their index: "a,,b" gives three pieces and
// an empty text gives one empty piece. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find(sep, from);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

std::optional<std::int64_t> parse_i64(std::string_view s) {
  // One optional sign, "+" or "-", then digits.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // std::from_chars accepts a leading "-" by itself, so without this test "+-5" would be read as
    // -5.
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty() || s.front() == '+') return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be a number that fits: "12a" and a value beyond 64 bits both give
  // nothing.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Bytes outside A-Z pass unchanged, so multi-byte UTF-8 characters in a heading stay intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text lines: trailing CR stripped, trimmed, empty ones dropped.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::utf8::trim(line);
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

// A promoter line of the gene list: (key, size) or nothing.
std::optional<std::pair<std::string, std::int64_t>> promoter_entry(const std::string& name) {
  static const std::string kWord = "promoter";
  std::size_t at = name.find(kWord);
  if (at == std::string::npos || at == 0) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(at + kWord.size());
  // Seven characters are the six of "-size-" plus at least one more. A name such as
  // "abc-promoter-size-50bp" gives the key "abc-promoter" and the size 50.
  if (rest.size() < 7 || rest.substr(0, 6) != "-size-") return std::nullopt;
  rest.remove_prefix(6);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || rest.substr(digits).substr(0, 2) != "bp") return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + digits, v);
  if (ec != std::errc()) return std::nullopt;
  (void)p;
  return std::make_pair(name.substr(0, at + kWord.size()), v);
}

// Used as the starting value for a gene, so that the three usual kinds exist even when no row
// fills them.
TypeMap empty_types() {
  TypeMap t;
  t.set("sub", {});
  t.set("ins", {});
  t.set("del", {});
  return t;
}

// The first record of a gene file, its letters only, upper-cased; letters before the first
// header (or in a file with none) count. Empty when the file cannot be read.
std::string gene_sequence(const fs::path& path) {
  std::string seq;
  try {
    base::FastxReader reader =
        base::FastxReader::open(path, {.sequence_before_header = true, .headerless_record = true});
    base::SeqRecord record;
    if (reader.next(record))
      for (char c : record.seq)
        if (std::isalpha(static_cast<unsigned char>(c)))
          seq += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } catch (const std::exception&) {
    // An empty sequence makes add_normal_form_insertions skip the gene's insertions, because their
    // end then lies beyond the sequence.
    return {};
  }
  return seq;
}

}  // namespace

// Needs the genes, promoter sizes, RNA genes, flags and known mutations already in `db`: it reads
// the listed insertions and runs find_mutations on the same data that a real search uses.
void add_normal_form_insertions(MutationDatabase& db) {
  // A listed insertion (codon P, the codon's bases followed by the inserted ones) is put into the
  // gene and named as a found one is, from its 3'-most placement; the entry is then also listed
  // under that name's positions, so that the lookup finds the insertion however it was aligned.
  for (const auto& gene : db.genes) {
    // load_phenotypes files its rows under the display name, so the lookup has to use that form
    // too.
    TypeMap* types = db.known_mutations.find(promoter_display_name(gene));
    if (!types) continue;
    PositionMap* insertions = types->find("ins");
    if (!insertions || insertions->empty()) continue;
    const std::string seq = gene_sequence(db.species_path / (gene + ".fsa"));
    const std::int64_t* promoter = db.promoter_sizes.find(gene_base_name(gene));
    const std::int64_t offset = promoter ? *promoter : 0;
    // New entries wait here until the loop ends, so that `insertions` does not change while it is
    // being iterated.
    std::vector<std::tuple<std::int64_t, std::string, KnownMutation>> extra;
    for (const auto& [position, alternatives] : *insertions) {
      for (const auto& [alternative, known] : alternatives) {
        std::string alt = alternative;
        for (char& c : alt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // With no promoter, position 5 gives 15: codon 5 is at indexes 12 to 14 and the inserted
        // bases go in at index 15.
        const std::int64_t at = offset + 3 * position;  // bases before the inserted ones
        // The bounds are tested before the comparison, which relies on them: position 1 or more
        // keeps `at - 3` from going negative. An entry with nothing after its first codon, or
        // whose first codon differs from the gene's, is left as listed only.
        if (position < 1 || alt.size() <= 3 || at > static_cast<std::int64_t>(seq.size()) ||
            seq.compare(static_cast<std::size_t>(at - 3), 3, alt, 0, 3) != 0)
          continue;
        const std::string inserted = alt.substr(3);
        const auto cut = static_cast<std::size_t>(at);
        // The gap run gives both strings the same length, as in a real alignment. For gene ATGGCC,
        // position 1 and alternative ATGAAA, this is ATG---GCC against ATGAAAGCC.
        const std::string ref = seq.substr(0, cut) + std::string(inserted.size(), '-') + seq.substr(cut);
        const std::string sample = seq.substr(0, cut) + inserted + seq.substr(cut);
        for (const FoundMutation& m : find_mutations(db, gene, 1, ref, sample)) {
          if (m.kind != "ins") continue;
          std::string codon = m.sample_codon, aa = m.sample_aa;
          for (char& c : codon) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          for (char& c : aa) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          // Each insertion is filed twice, by its codons at the end position and by its amino
          // acids at the start position. In the ATGGCC example the walk reports AAA over codons 2
          // to 3, which adds "AAA" at 3 and "K" at 2.
          extra.emplace_back(m.end_position, codon, known);
          extra.emplace_back(m.position, aa, known);
        }
      }
    }
    for (auto& [position, alternative, known] : extra) {
      AlternativeMap& alternatives = (*insertions)[position];
      // An alternative already present at that position keeps its own record; when two insertions
      // reach the same name, the first one stays.
      if (!alternatives.find(alternative)) alternatives.set(alternative, known);
    }
  }
}

// Cuts at the first underscore, so "abc_1_x" gives "abc"; a name without one comes back whole,
// since find then returns npos.
std::string gene_base_name(const std::string& name) { return name.substr(0, name.find('_')); }

std::string promoter_display_name(const std::string& name) {
  static const std::string kMark = "-promoter-size-";
  // The prefix is any text, "-promoter-size-" included: the digits follow the last mark.
  std::size_t at = name.rfind(kMark);
  if (at == std::string::npos || at == 0) return name;
  std::string_view rest = std::string_view(name).substr(at + kMark.size());
  // Three characters are one digit plus "bp". Thus "abc-promoter-size-50bp" becomes
  // "abc-promoter", while a name that misses any part of the pattern is returned unchanged.
  if (rest.size() < 3 || rest.substr(rest.size() - 2) != "bp") return name;
  std::string_view digits = rest.substr(0, rest.size() - 2);
  for (char c : digits)
    if (c < '0' || c > '9') return name;
  return name.substr(0, at) + "-promoter";
}

std::vector<std::string> read_trimmed_lines(const fs::path& path) { return text_lines(read_text(path)); }

// Headings starting with "#" set the section, and each row below is read according to it. Rows for
// the same gene, kind, position and alternative are merged into one record.
Phenotypes load_phenotypes(const fs::path& path, const std::vector<std::string>& genes) {
  Phenotypes out;
  std::string text = read_text(path);
  bool indel_section = false;
  bool stop_section = false;
  for (const std::string& line : text_lines(text)) {
    if (line.front() == '#') {
      std::string lower = ascii_lower(line);
      if (lower.find("indel") != std::string::npos) {
        // Once set, this stays set for the rest of the file. An "indel" heading leaves
        // stop_section as it was, whereas any other heading sets or clears it.
        indel_section = true;
      } else {
        stop_section = lower.find("stop codon") != std::string::npos;
      }
      continue;
    }
    std::vector<std::string_view> fields = split(line, '\t');
    // Columns up to index 9 are read below, so a shorter row cannot be used and is skipped
    // silently.
    if (fields.size() < 10) continue;
    for (auto& f : fields) f = base::utf8::trim(f);
    std::string gene_id(fields[0].substr(0, fields[0].find('_')));
    bool selected = false;
    for (const auto& g : genes) selected = selected || g == gene_id;
    if (!selected) continue;
    std::string key = promoter_display_name(gene_id);
    auto position = parse_i64(fields[3]);
    if (!position) continue;
    // The kind column counts only after an "indel" heading; before it, a row is a substitution
    // whatever that column says.
    std::string type = indel_section ? std::string(fields[5]) : std::string("sub");
    std::vector<std::string_view> alternatives = split(fields[6], ',');
    std::vector<std::string_view> pmids = split(fields[9], ',');
    std::vector<std::string> drugs;
    for (std::string_view d : split(fields[8], ',')) drugs.push_back(lower_case_text(base::utf8::trim(d)));

    // A stop codon row is not finished here: it also goes on to be recorded as an ordinary known
    // mutation.
    if (stop_section) {
      out.known_stop_codons.get_or(key,
                                   [&] {
                                     // Keeps the column as written, unlike `drugs`, which is split
                                     // and lower-cased.
                                     return StopCodonInfo{{}, std::string(fields[8])};
                                   })
          .positions.push_back(*position);
    }
    // One record per alternative; a repeated alternative keeps its later piece.
    OrderedMap<std::string, KnownMutation> line_records;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      // Alternatives and references are paired by index. "A,G,T" with "1,2" gives A 1, G 2 and T
      // "-"; surplus references are ignored.
      std::string pmid = i < pmids.size() ? std::string(pmids[i]) : std::string("-");
      line_records.set(std::string(alternatives[i]), KnownMutation{key, drugs, {pmid}});
    }
    TypeMap& types = out.known_mutations.get_or(key, empty_types);
    AlternativeMap& alts = types[type][*position];
    for (auto& [alt, record] : line_records) {
      // The alternative is known from an earlier row: its drugs and reference are added to the
      // existing record, without duplicates. front() is enough because each record built above
      // holds exactly one reference.
      if (KnownMutation* have = alts.find(alt)) {
        for (const auto& d : record.resistances) {
          bool seen = false;
          for (const auto& h : have->resistances) seen = seen || h == d;
          if (!seen) have->resistances.push_back(d);
        }
        bool seen = false;
        for (const auto& h : have->pmids) seen = seen || h == record.pmids.front();
        if (!seen) have->pmids.push_back(record.pmids.front());
      } else {
        alts.set(alt, record);
      }
    }
  }
  // Selected genes without a row get empty maps under their listed name, so a lookup by that name
  // finds an entry.
  for (const auto& g : genes) out.known_mutations.get_or(g, empty_types);
  return out;
}

// The order matters: the gene selection filters the phenotype rows, and the insertion pass comes
// last because it uses everything loaded before it. Any failure that throws leaves the caller with
// no partial database.
MutationDatabase load_database(const Args& args) {
  MutationDatabase db;
  db.species = args.species;
  db.species_path = fs::path(args.db_path) / args.species;
  std::error_code ec;
  // The error_code overload reports a failed check as false, so a missing folder gets the message
  // below rather than a filesystem exception.
  if (!fs::is_directory(db.species_path, ec)) {
    throw base::Error("l'espèce " + args.species + " n'est pas dans la base " + fs::path(args.db_path).string());
  }
  std::vector<std::string> gene_list = read_trimmed_lines(db.species_path / "genes.txt");
  for (const auto& name : gene_list) {
    // Sizes are taken from the whole gene list, even when only specific genes are requested.
    if (auto entry = promoter_entry(name)) db.promoter_sizes.set(entry->first, entry->second);
  }
  fs::path rna = db.species_path / "RNA_genes.txt";
  // The file is optional. Without it rna_genes stays empty and find_mutations sends no gene to the
  // base-by-base walk as RNA.
  if (fs::is_regular_file(rna, ec)) db.rna_genes = read_trimmed_lines(rna);

  if (args.specific_gene) {
    for (const auto& wanted : *args.specific_gene) {
      bool known = false;
      for (const auto& g : gene_list) known = known || g == wanted;
      if (!known) {
        std::string msg =
            "Input Error: Specified gene not recognised (" + wanted + ")\nChoose one or more of the following genes:\n";
        for (std::size_t i = 0; i < gene_list.size(); ++i) msg += (i ? "\n" : "") + gene_list[i];
        throw base::Error(msg);
      }
      // Requested genes keep the order given, and each must match a line of genes.txt exactly,
      // case included.
      db.genes.push_back(wanted);
    }
  } else {
    db.genes = gene_list;
  }
  // A gene's sequence is read at loading, by each search and again to extend partial hits: a FIFO
  // cannot serve that and a device may never end, so either is refused here, by its name.
  for (const auto& gene : db.genes) base::check_input(db.species_path / (gene + ".fsa"), base::InputReads::repeatedly);

  fs::path table = db.species_path / "phenotypes.txt";
  if (fs::exists(table, ec)) {
    Phenotypes p = load_phenotypes(table, db.genes);
    db.known_mutations = std::move(p.known_mutations);
    db.known_stop_codons = std::move(p.known_stop_codons);
  } else if (fs::exists(db.species_path / "resistens-overview.txt", ec)) {
    throw base::Error(
        "base au format historique (resistens-overview.txt) : non portée, aucune base livrée ne l'emploie");
  } else {
    throw base::Error(
        "The mutscan db does not have neither the 'phenotypes.txt' file (current database) or the "
        "'resistens-overview.txt' file (legacy database)");
  }
  db.ignore_indels = args.ignore_indels;
  db.ignore_stop_codons = args.ignore_stop_codons;
  // With indels ignored, the codon walk drops the reference's gap columns and would report no
  // insertion to file, so the pass is skipped.
  if (!db.ignore_indels) add_normal_form_insertions(db);
  return db;
}

}  // namespace orvan::mutscan
