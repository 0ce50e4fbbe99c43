// Codon questions per translation table, answered from 64-entry tables built once.
#include <array>
#include <string_view>

#include "orvan/base/genetic_code.hpp"
#include "orvan/genecall/sequence.hpp"

namespace orvan::genecall {
namespace {

// Answers whether a codon is a stop, a start or which amino acid it gives, for a chosen
// translation table. The text rules are expanded on first use into arrays indexed two ways: by
// codon code, with the first base highest, and by packed 3-mer index, with the first base lowest.
// Queries then come down to a range check and a lookup, and a table number that is not accepted is
// answered from table 11.
struct TableRule {
  int table;
  std::string_view stops;
  std::string_view starts;
  std::string_view changes;  // "CODON=L" pairs separated by blanks
};

// Only the tables the run accepts; the others are refused before any codon is read.
constexpr std::array<TableRule, 21> kRules{{
    {1, "TAA TAG TGA", "ATG", ""},
    {2, "TAA TAG AGA AGG", "ATG GTG", "ATA=M TGA=W"},
    {3, "TAA TAG", "ATG", "ATA=M CTT=T CTC=T CTA=T CTG=T TGA=W"},
    {4, "TAA TAG", "ATG GTG TTG", "TGA=W"},
    {5, "TAA TAG", "ATG GTG TTG", "AGA=S AGG=S ATA=M TGA=W"},
    {6, "TGA", "ATG", "TAA=Q TAG=Q"},
    {9, "TAA TAG", "ATG GTG", "AAA=N AGA=S AGG=S TGA=W"},
    {10, "TAA TAG", "ATG", "TGA=W"},
    {11, "TAA TAG TGA", "ATG GTG TTG", ""},
    {12, "TAA TAG TGA", "ATG TTG", "CTG=S"},
    {13, "TAA TAG", "ATG GTG TTG", "AGA=G AGG=G ATA=M TGA=W"},
    {14, "TAG", "ATG", "AAA=N AGA=S AGG=S TAA=Y TGA=W"},
    {15, "TAA TGA", "ATG", "TAG=Q"},
    {16, "TAA TGA", "ATG", "TAG=X"},
    {21, "TAA TAG", "ATG GTG", "AAA=N AGA=S AGG=S ATA=M TGA=W"},
    {22, "TAA TGA TCA", "ATG", "TAG=L"},
    {23, "TAA TGA TTA", "ATG GTG", "TAG=X"},
    {24, "TAA TAG TGA", "ATG GTG", ""},
    {25, "TAA TAG", "ATG GTG TTG", "TGA=G"},
    {0, "", "", ""},
    {0, "", "", ""},
}};

// These values must match the two-bit codes of the packed sequence, because code_of_mer puts
// packed bases straight into a codon code. Any letter other than A, G or C counts as 3.
int base_value(char c) {
  switch (c) {
    case 'A':
      return 0;
    case 'G':
      return 1;
    case 'C':
      return 2;
    default:
      return 3;
  }
}
// ATG gives 0 * 16 + 3 * 4 + 1 = 13. Its packed 3-mer index is 28, which code_of_mer turns into
// the same 13.
int code_of(std::string_view codon) {
  return base_value(codon[0]) * 16 + base_value(codon[1]) * 4 + base_value(codon[2]);
}

struct CodonTable {
  std::array<bool, 64> stop{};
  std::array<signed char, 64> start{};
  std::array<char, 64> letter{};
};

// The codon code of a 3-mer index (first base lowest).
int code_of_mer(int mer) { return (mer & 3) * 16 + (mer >> 2 & 3) * 4 + (mer >> 4 & 3); }

// The arrays have 26 places so that table numbers up to 25 index them directly; accepted tells the
// filled places from the gaps in the numbering.
struct AllTables {
  std::array<CodonTable, 26> t{};
  std::array<CodonLookup, 26> by_mer{};
  std::array<bool, 26> accepted{};
  AllTables() {
    // The standard code's letters; each table's stops, starts and changes are this program's own.
    CodonTable standard;
    for (int i = 0; i < 64; ++i) {
      const auto codon = base::codon_at(i);
      // The codon is encoded again from its letters, so the order used by codon_at need not match
      // the codes here.
      standard.letter[code_of(std::string_view(codon.data(), 3))] = base::kStandardCode.amino_acid(i);
    }
    for (const auto& rule : kRules) {
      // The zero entries at the end of the rules only fill up the array.
      if (rule.table == 0) continue;
      CodonTable ct = standard;
      // A zero-filled array would make every codon a start of type 0, so -1 has to be set first.
      ct.start.fill(-1);
      for (std::size_t p = 0; p + 2 < rule.changes.size(); p += 6) {
        // An entry such as "ATA=M" and its blank take 6 characters, with the new letter at offset
        // 4.
        ct.letter[code_of(rule.changes.substr(p, 3))] = rule.changes[p + 4];
      }
      for (std::size_t p = 0; p + 2 < rule.stops.size(); p += 4) ct.stop[code_of(rule.stops.substr(p, 3))] = true;
      for (std::size_t p = 0; p + 2 < rule.starts.size(); p += 4) {
        const auto s = rule.starts.substr(p, 3);
        // These numbers index start_type_weights in the model, so they must stay within 0 to 2.
        ct.start[code_of(s)] = static_cast<signed char>(s == "ATG" ? 0 : s == "GTG" ? 1 : 2);
      }
      t[rule.table] = ct;
      for (int mer = 0; mer < 64; ++mer) {
        by_mer[rule.table].stop[mer] = ct.stop[code_of_mer(mer)];
        by_mer[rule.table].start[mer] = ct.start[code_of_mer(mer)];
      }
      accepted[rule.table] = true;
    }
  }
};

const AllTables& tables() {
  // Built on the first call; the language guarantees a single initialisation even when threads
  // arrive together.
  static const AllTables all;
  return all;
}

const CodonTable& table_for(int table) {
  const auto& all = tables();
  // An unaccepted number never reaches here through the run; table 11 keeps callers safe.
  return (table >= 0 && table < 26 && all.accepted[table]) ? all.t[table] : all.t[11];
}

// Must fall back exactly as table_for does, or is_stop and amino could answer from different
// tables.
int table_index(int table) { return (table >= 0 && table < 26 && tables().accepted[table]) ? table : 11; }

int codon_at(Packed seq, std::int64_t i) { return code_of_mer(mer_ndx(seq, i, 3)); }

}  // namespace

const CodonLookup& codon_lookup(int table) { return tables().by_mer[table_index(table)]; }

bool table_is_accepted(int table) { return table >= 0 && table < 26 && tables().accepted[table]; }
bool codon_is_stop(int code, int table) { return table_for(table).stop[code]; }
int codon_start_type(int code, int table) { return table_for(table).start[code]; }
char codon_amino(int code, int table, bool first_codon) {
  const auto& t = table_for(table);
  // The order matters: a stop wins over everything, then a start codon in first place reads as M.
  // In table 11, GTG gives M as the first codon and V elsewhere.
  if (t.stop[code]) return '*';
  if (first_codon && t.start[code] >= 0) return 'M';
  return t.letter[code];
}

bool is_stop(Packed seq, std::int64_t i, const TrainingInfo& tinf) {
  // The last codon that fits begins at capacity - 3. Outside the sequence the answer is no stop,
  // which score_nodes_keeping_gc counts as an open end.
  if (i < 0 || i + 2 >= seq.capacity) return false;
  return codon_lookup(tinf.trans_table).stop[mer_ndx(seq, i, 3)];
}

int is_start(Packed seq, std::int64_t i, const TrainingInfo& tinf) {
  if (i < 0 || i + 2 >= seq.capacity) return -1;
  return codon_lookup(tinf.trans_table).start[mer_ndx(seq, i, 3)];
}

char amino(Packed seq, std::int64_t i, const TrainingInfo& tinf, bool first_codon) {
  // A codon that does not fit in the sequence gives X instead of being read.
  if (i < 0 || i + 2 >= seq.capacity) return 'X';
  return codon_amino(codon_at(seq, i), tinf.trans_table, first_codon);
}

}  // namespace orvan::genecall
