/*
 * Turns each input file into one digest that does not depend on the order of its records. The
 * sum_file function normalises each sequence, hashes it with Xxh64, sorts the hashes, appends
 * total length and count, hashes that block again and takes the MD5 of the result. In circular
 * mode the hashes come instead from the k-mers starting at each position of the file's single
 * sequence. The run_sum function rejects a k below 1 first, which sum_file relies on, and prints a
 * row for each file that yields a result.
 */
#include "sum_cmd.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <orvan/base/digest.hpp>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "fa2fq_cmd.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {

constexpr std::uint64_t P1 = 11400714785074694791ULL, P2 = 14029467366897019727ULL, P3 = 1609587929392839161ULL,
                        P4 = 9650029242287828579ULL, P5 = 2870177450012600261ULL;

// The shift r must lie in 1..63: with r = 0 the right shift would be by 64, which is undefined for
// a 64-bit value.
std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
// Builds the value byte by byte, lowest address least significant, so the hash is the same on any
// host byte order and p needs no alignment.
std::uint64_t read64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint32_t read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t round(std::uint64_t acc, std::uint64_t input) { return rotl(acc + input * P2, 31) * P1; }
std::uint64_t merge(std::uint64_t acc, std::uint64_t v) { return (acc ^ round(0, v)) * P1 + P4; }

// Appends the least significant byte first: 258 becomes 02 01 followed by six zero bytes. The
// digest depends on this fixed layout.
void put64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

// Input may arrive in pieces of any size. Between calls buf_ holds the fill_ bytes, always fewer
// than 32, that do not yet make a full stripe.
void Xxh64::update(std::string_view data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  total_ += n;
  auto stripe = [&](const unsigned char* s) {
    // The lanes are set up only when a full stripe exists, because finalize starts from a
    // different value for inputs under 32 bytes. The subtraction 0 - P1 wraps modulo 2^64 on
    // purpose.
    if (!started_) {
      v_[0] = P1 + P2;
      v_[1] = P2;
      v_[2] = 0;
      v_[3] = 0 - P1;
      started_ = true;
    }
    for (int i = 0; i < 4; ++i) v_[i] = round(v_[i], read64(s + 8 * i));
  };
  if (fill_ > 0) {
    // With fill_ = 20 and 50 new bytes, 12 complete the buffered stripe, 32 are hashed straight
    // from the input and 6 end up in buf_.
    const std::size_t take = std::min(n, 32 - fill_);
    std::memcpy(buf_ + fill_, p, take);
    fill_ += take;
    p += take;
    n -= take;
    // Returning here matters: the copy at the end writes from the start of buf_ and would reset
    // fill_ to 0, losing the bytes just gathered.
    if (fill_ < 32) return;
    stripe(buf_);
    fill_ = 0;
  }
  while (n >= 32) {
    stripe(p);
    p += 32;
    n -= 32;
  }
  std::memcpy(buf_, p, n);
  fill_ = n;
}

// Works on local copies and leaves the state alone, so more data may be added afterwards.
std::uint64_t Xxh64::finalize() const {
  std::uint64_t h;
  if (started_) {
    h = rotl(v_[0], 1) + rotl(v_[1], 7) + rotl(v_[2], 12) + rotl(v_[3], 18);
    for (int i = 0; i < 4; ++i) h = merge(h, v_[i]);
  } else {
    h = P5;
  }
  h += total_;
  const unsigned char* p = buf_;
  std::size_t n = fill_;
  // The tail of at most 31 bytes is taken in steps of 8, then 4, then 1: 31 bytes give three
  // words, one half word and three single bytes.
  while (n >= 8) {
    h ^= round(0, read64(p));
    h = rotl(h, 27) * P1 + P4;
    p += 8;
    n -= 8;
  }
  if (n >= 4) {
    h ^= static_cast<std::uint64_t>(read32(p)) * P1;
    h = rotl(h, 23) * P2 + P3;
    p += 4;
    n -= 4;
  }
  while (n > 0) {
    h ^= (*p) * P5;
    h = rotl(h, 11) * P1;
    ++p;
    --n;
  }
  h ^= h >> 33;
  h *= P2;
  h ^= h >> 29;
  h *= P3;
  h ^= h >> 32;
  return h;
}

namespace {
void error_line(const std::string& m) { std::fprintf(stderr, "\x1b[31m[ERRO]\x1b[0m %s\n", m.c_str()); }
}  // namespace

std::optional<SumResult> sum_file(const std::string& path, const SumOpts& o) {
  // The path as text: bytes that are no valid text are shown as U+FFFD.
  const std::string name = base::utf8::decode_lossy(path);
  std::array<bool, 256> gap{};
  for (char c : o.gap_letters) gap[static_cast<unsigned char>(c)] = true;
  std::optional<SeqAlphabet> alphabet;  // of the first record
  // Gap letters are matched before lower-casing, so they are case-sensitive. Lower-casing comes
  // before the u to t step, which therefore needs to look for the small letter only.
  auto normalise = [&](std::string s) {
    if (o.remove_gaps && !o.gap_letters.empty())
      s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return gap[static_cast<unsigned char>(c)]; }), s.end());
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (o.rna2dna && alphabet != SeqAlphabet::RNA)
      for (char& c : s)
        if (c == 'u') c = 't';
    return s;
  };
  // Only the sequences' hashes are kept (and the first record, for a circular one): the sum of
  // a large input needs no copy of it.
  std::vector<std::uint64_t> hashes;
  std::uint64_t count = 0, total = 0, records = 0;
  FastxRecord first;
  try {
    std::unique_ptr<LineReader> in;
    // The inner try gives a failed opening its own wording; errors while reading reach the outer
    // handler.
    try {
      in = open_reader(path);
    } catch (const base::Error& e) {
      config::warn("skip file: " + name + ": fastx: " + e.top());
      return std::nullopt;
    }
    check_fastx_start(*in, {.named = false});
    FastxReader reader(*in);
    FastxRecord r;
    while (reader.next(r)) {
      // The first record alone decides the alphabet for the whole file.
      if (records++ == 0) {
        alphabet = alphabet_for(r.seq);
        if (o.circular) first = r;
      }
      // Circular mode still reads to the end, so that extra records are counted and a malformed
      // later one is reported.
      if (o.circular) continue;
      const std::string s = normalise(r.seq);
      hashes.push_back(Xxh64::of(s));
      ++count;
      total += s.size();
    }
  } catch (const base::Error& e) {
    config::warn(o.circular ? "skip file: " + name + ": " + e.top() : name + ": " + e.top());
    // The hashes gathered so far are dropped: a file that fails midway gets no digest.
    return std::nullopt;
  }
  if (o.circular) {
    if (records >= 2) {
      config::warn("skip file with more than 1 sequences: " + name);
      return std::nullopt;
    }
    if (records != 0) {
      // The length compared is the raw one, before gaps are removed, so k may still exceed the
      // normalised length used below.
      if (static_cast<std::uint64_t>(o.kmer_size) > first.seq.size()) {
        error_line("k (" + std::to_string(o.kmer_size) + ") is too big for sequence of " +
                   std::to_string(first.seq.size()) + " bp: " + name);
        return std::nullopt;
      }
      if (alphabet == SeqAlphabet::Protein) {
        error_line("the flag -c/--circular does not support protein sequences: " + name);
        return std::nullopt;
      }
    }
  }
  if (o.circular && records != 0) {
    const std::string s = normalise(first.seq);
    const std::size_t n = s.size(), k = static_cast<std::size_t>(o.kmer_size);
    std::string rc;
    if (!o.single_strand) {
      rc.resize(n);
      for (std::size_t i = 0; i < n; ++i) rc[i] = pair_letter(*alphabet, s[n - 1 - i]);
    }
    // A gap-shortened circle is read round as often as a k-mer needs.
    auto circular_piece = [](const std::string& t, std::size_t from, std::size_t len, std::string& out) {
      out.clear();
      // For t = "acg", from = 1 and len = 7 this appends "cg", "acg" and "ac". An empty t would
      // never end the loop, but the caller's loop over n positions does not run when n is 0.
      while (out.size() < len) {
        const std::size_t take = std::min(len - out.size(), t.size() - from);
        out.append(t, from, take);
        from = 0;
      }
    };
    std::string f, r;
    for (std::size_t i = 0; i < n; ++i) {
      circular_piece(s, i, k, f);
      std::uint64_t h = Xxh64::of(f);
      if (!o.single_strand) {
        // The reverse complement of the k-mer starting at i ends at position n - i of rc.
        const std::size_t end = n - i;  // exclusive end in rc
        // Adding enough whole turns first keeps the unsigned subtraction from wrapping. With n =
        // 10, k = 4 and i = 8, end is 2 and start is (2 + 10 - 4) % 10 = 8, so rc is read at 8, 9,
        // 0, 1.
        const std::size_t start = (end + n * ((k / n) + 1) - k) % n;
        circular_piece(rc, start, k, r);
        // Keeping the smaller of the two hashes gives the same value whichever strand the file
        // holds.
        h = std::min(h, Xxh64::of(r));
      }
      hashes.push_back(h);
    }
    // There are n hashes but only one sequence, so the count is set by hand; total is the length
    // after normalising.
    count = 1;
    total = n;
  }
  // Sorting removes the influence of record order, or of the starting point of a circle.
  // Duplicates stay, so a repeated sequence changes the digest.
  std::sort(hashes.begin(), hashes.end());
  std::string bytes;
  for (std::uint64_t h : hashes) put64(bytes, h);
  put64(bytes, total);
  put64(bytes, count);
  std::string x;
  put64(x, Xxh64::of(bytes));
  std::string text = "molbench.v0.1_";
  if (alphabet) {
    switch (*alphabet) {
      case SeqAlphabet::DNA:
        text += "D";
        break;
      case SeqAlphabet::RNA:
        text += "R";
        break;
      case SeqAlphabet::Protein:
        text += "P";
        break;
      case SeqAlphabet::Unlimit:
        text += "N";
        break;
    }
  }
  text += o.circular ? "C" : "L";
  // "D" appears here only for a circular sum over both strands. A linear DNA file thus starts
  // "molbench.v0.1_DLS_k0_", a circular one with k = 1000 "molbench.v0.1_DCD_k1000_".
  text += !o.circular || o.single_strand ? "S" : "D";
  text += "_k" + std::to_string(o.circular ? o.kmer_size : 0) + "_" + base::md5_hex(x);
  return SumResult{text, count, total};
}

void run_sum(const std::vector<std::string>& paths, OutputWriter& out, const SumOpts& o) {
  if (o.kmer_size <= 0) throw base::Error("value of flag --kmer-size should be greater than 0");
  for (const auto& p : paths) {
    const auto r = sum_file(p, o);
    // A skipped file leaves no row and does not stop the run.
    if (!r) continue;
    std::string name = p;
    if (o.basename) name = last_path_component(p);
    out.write(r->digest + "\t" + base::utf8::decode_lossy(name));
    if (o.all) out.write("\t" + std::to_string(r->num_seqs) + "\t" + std::to_string(r->total_len));
    out.put('\n');
  }
  // The counts include skipped files, and the text goes to standard error so that it never mixes
  // with the digest rows.
  if (paths.size() >= 2 && !config::get().quiet) {
    const std::string n = std::to_string(paths.size());
    std::fprintf(stderr, "processed files:  %s / %s [======] ETA: 0s\n", n.c_str(), n.c_str());
    for (int i = 0; i < 2; ++i)
      std::fprintf(stderr, "\x1b[1A\x1b[Jprocessed files:  %s / %s [] ETA: 0s. done\n", n.c_str(), n.c_str());
  }
}

namespace {

class SumCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate value word that begins with a hyphen is another option: a negative size reaches
    // the size check only attached (--kmer-size=-5), and -o -x lacks its file.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('c', "circular", &o_.circular),
        value_opt('k', "kmer-size", "KMER_SIZE", &o_.kmer_size),
        flag_opt('b', "basename", &o_.basename),
        flag_opt('g', "remove-gaps", &o_.remove_gaps),
        value_opt('G', "gap-letters", "GAP_LETTERS", &o_.gap_letters),
        flag_opt('a', "all", &o_.all),
        flag_opt(0, "rna2dna", &o_.rna2dna),
        flag_opt('s', "single-strand", &o_.single_strand),
    });
  }
  void run() override {
    const auto paths = resolve_inputs(inputs);
    auto out = open_writer(out_file_);
    run_sum(paths, *out, o_);
    // Reached only when run_sum did not throw.
    out->finish();
  }

 private:
  SumOpts o_;
  std::optional<std::string> out_file_;
};

}  // namespace

std::unique_ptr<Command> make_sum_command() { return std::make_unique<SumCommand>(); }

}  // namespace orvan::molbench
