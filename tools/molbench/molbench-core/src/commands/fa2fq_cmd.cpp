/*
 * Recovers FASTQ records for sequences known only as FASTA. load_fasta_map builds a table of
 * sequences by name; run_fa2fq then streams the FASTQ inputs, looks each read up by its
 * identifier, finds the stored sequence inside the read and writes that stretch with its
 * qualities. If the forward read does not contain it, the reverse complement is tried, using the
 * alphabet that alphabet_for chose and the pairs from pair_letter.
 */
#include "fa2fq_cmd.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

// A configured type wins. Otherwise the first alphabet_guess_seq_length letters decide, or the
// whole sequence when that setting is 0 or longer than the sequence.
SeqAlphabet alphabet_for(std::string_view seq) {
  switch (config::get().seq_type) {
    case SeqType::dna:
      return SeqAlphabet::DNA;
    case SeqType::rna:
      return SeqAlphabet::RNA;
    case SeqType::protein:
      return SeqAlphabet::Protein;
    case SeqType::unlimit:
      return SeqAlphabet::Unlimit;
    case SeqType::automatic:
      break;
  }
  const std::uint64_t g = config::get().alphabet_guess_seq_length;
  const std::size_t n = g != 0 && g <= seq.size() ? g : seq.size();
  if (n == 0) return SeqAlphabet::Unlimit;
  std::array<bool, 128> seen{};
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(seq[i]);
    // Bytes from 128 up would fall outside seen, so the scan stops there and the letters before it
    // decide.
    if (b >= 128) break;
    seen[b] = true;
  }
  auto all_in = [&](std::string_view letters) {
    std::array<bool, 128> ok{};
    for (char c : letters) {
      ok[static_cast<unsigned char>(c)] = true;
      ok[static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))] = true;
    }
    ok[' '] = ok['-'] = ok['.'] = true;
    for (int i = 0; i < 128; ++i)
      if (seen[i] && !ok[i]) return false;
    return true;
  };
  // The order settles ambiguous cases: "ACCA" fits DNA and RNA alike and is called DNA, "ACGU" is
  // RNA, and "ACGTU", mixing T and U, falls through to Protein. A digit fits none and gives
  // Unlimit.
  if (all_in("ACGTN")) return SeqAlphabet::DNA;
  if (all_in("ACGUN")) return SeqAlphabet::RNA;
  if (all_in("ABCDGHKMNRSTVWY")) return SeqAlphabet::DNA;
  if (all_in("ABCDGHKMNRSUVWY")) return SeqAlphabet::RNA;
  if (all_in("ABCDEFGHIJKLMNOPQRSTUVWXYZ*_")) return SeqAlphabet::Protein;
  return SeqAlphabet::Unlimit;
}

// Keeps the case of the letter and also pairs the ambiguity codes, such as R with Y. Letters
// without a different partner (S, W, N, gaps) come back as they are, as does everything in Protein
// or Unlimit, where the reverse complement is thus a plain reversal.
char pair_letter(SeqAlphabet a, char c) {
  if (a == SeqAlphabet::Protein || a == SeqAlphabet::Unlimit) return c;
  const bool lower = c >= 'a' && c <= 'z';
  const char u = lower ? static_cast<char>(c - 32) : c;
  char r = u;
  switch (u) {
    case 'A':
      r = a == SeqAlphabet::DNA ? 'T' : 'U';
      break;
    case 'T':
      r = a == SeqAlphabet::DNA ? 'A' : 'T';
      break;
    case 'U':
      r = a == SeqAlphabet::RNA ? 'A' : 'U';
      break;
    case 'C':
      r = 'G';
      break;
    case 'G':
      r = 'C';
      break;
    case 'R':
      r = 'Y';
      break;
    case 'Y':
      r = 'R';
      break;
    case 'K':
      r = 'M';
      break;
    case 'M':
      r = 'K';
      break;
    case 'B':
      r = 'V';
      break;
    case 'V':
      r = 'B';
      break;
    case 'D':
      r = 'H';
      break;
    case 'H':
      r = 'D';
      break;
    default:
      return c;
  }
  return lower ? static_cast<char>(r + 32) : r;
}

std::optional<std::size_t> find_subslice(std::string_view haystack, std::string_view needle) {
  // An empty needle is found at 0, so an empty stored sequence yields a record with empty sequence
  // and quality.
  if (needle.empty()) return 0;
  const std::size_t p = haystack.find(needle);
  if (p == std::string_view::npos) return std::nullopt;
  return p;
}

// The first byte after blank lines selects the reader: '@' means FASTQ, anything else FASTA. A
// repeated name keeps its last sequence. A read error discards even the sequences already loaded,
// and run_fa2fq then stops with "no sequences found".
std::unordered_map<std::string, std::string> load_fasta_map(const std::string& path) {
  std::unique_ptr<LineReader> in;
  try {
    in = open_reader(path);
  } catch (const base::Error& e) {
    throw base::Error("fastx: " + e.top());
  }
  std::unordered_map<std::string, std::string> table;
  try {
    for (auto b = in->peek(); b && *b == '\n'; b = in->peek()) in->skip();
    const auto b = in->peek();
    if (!b) return table;
    FastxRecord r;
    if (*b == '@') {
      FastqReader reader(*in);
      while (reader.next(r)) table[r.name] = std::move(r.seq);
    } else {
      FastaReader reader(*in);
      while (reader.next(r)) table[r.name] = std::move(r.seq);
    }
  } catch (const base::JoinedLineEnds&) {
    throw;  // a file of sequences that no reader would cut right, refused as every reader refuses it
  } catch (const base::Error&) {
    // An unreadable sequence file counts as one without sequences.
    table.clear();
  }
  return table;
}

void run_fa2fq(const std::vector<std::string>& inputs, OutputWriter& out, const Fa2fqOpts& o) {
  if (o.fasta_file.empty()) throw base::Error("flag -f (--fasta-file) needed");
  const auto table = load_fasta_map(o.fasta_file);
  if (table.empty()) throw base::Error("no sequences found in fasta file: " + o.fasta_file);
  std::fprintf(stderr, "[INFO]\x1b[0m %zu sequences loaded\n", table.size());
  for (const auto& p : inputs) {
    std::unique_ptr<LineReader> in;
    try {
      in = open_reader(p);
    } catch (const base::Error& e) {
      throw base::Error("fastx: " + e.top());
    }
    for (auto b = in->peek(); b && *b == '\n'; b = in->peek()) in->skip();
    const auto b = in->peek();
    if (!b) continue;
    FastxRecord rec;
    if (*b != '@') {
      FastaReader reader(*in);
      // One readable FASTA record is enough to refuse the input; an input that yields none is
      // skipped.
      if (reader.next(rec)) throw base::Error("this command only works for FASTQ format");
      continue;
    }
    FastqReader reader(*in);
    std::optional<SeqAlphabet> alphabet;  // of the input's first record
    std::string rc, rq;
    while (reader.next(rec)) {
      // Chosen once per input, so every later read in it is complemented by the alphabet of the
      // first.
      if (!alphabet) alphabet = alphabet_for(rec.seq);
      const std::string id = config::id_of(rec.name);
      const auto it = table.find(id);
      if (it == table.end()) continue;
      const std::string& s = it->second;
      const std::string& q = *rec.qual;
      auto emit = [&](std::string_view seq, std::string_view qual, std::size_t pos) {
        out.put('@');
        out.write(id);
        out.put('\n');
        out.write(seq.substr(pos, s.size()));
        out.write("\n+\n");
        out.write(qual.substr(pos, s.size()));
        out.put('\n');
      };
      // The forward strand has priority and the leftmost occurrence is taken: for read ACGTTG and
      // stored GTT, pos is 2 and the qualities at 2 to 4 go out with it.
      if (const auto pos = find_subslice(rec.seq, s)) {
        emit(rec.seq, q, *pos);
        continue;
      }
      if (o.only_positive_strand) continue;
      rc.resize(rec.seq.size());
      // Reads the sequence from its end and pairs each letter: AACG becomes CGTT as DNA. The
      // qualities are only reversed, so each stays with its base; stored CGT with qualities "1234"
      // is written with "432".
      for (std::size_t i = 0; i < rec.seq.size(); ++i) rc[i] = pair_letter(*alphabet, rec.seq[rec.seq.size() - 1 - i]);
      rq.assign(q.rbegin(), q.rend());
      if (const auto pos = find_subslice(rc, s)) emit(rc, rq, *pos);
    }
  }
}

namespace {

class Fa2fqCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // No value is taken from a separate word that begins with a hyphen: such a value is given attached.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        input_opt('f', "fasta-file", "FASTA_FILE", &o_.fasta_file),
        flag_opt('P', "only-positive-strand", &o_.only_positive_strand),
    });
  }
  void run() override {
    // With --skip-file-check a missing input is not looked for here: opening it says so.
    const auto paths = config::get().skip_file_check ? with_input_list(inputs, false) : resolve_inputs(inputs, true);
    auto out = open_writer(out_file_);
    run_fa2fq(paths, *out, o_);
    out->finish();
  }

 private:
  Fa2fqOpts o_;
  std::optional<std::string> out_file_;
};

}  // namespace

std::unique_ptr<Command> make_fa2fq_command() { return std::make_unique<Fa2fqCommand>(); }

}  // namespace orvan::molbench
