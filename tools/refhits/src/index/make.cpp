#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "orvan/base/output_set.hpp"
#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/compress.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/decon.hpp"
#include "orvan/refhits/filebuff.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "windows.hpp"

namespace orvan::refhits {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// `message` with the temporary's name given as `shown` where it names the temporary itself: not
// where it begins a longer name (a file made beside the temporary, as a step writing it through a
// temporary of its own makes), which is the name that step could not make.
std::string shown_name(std::string message, const std::string& temp, const std::string& shown) {
  for (std::size_t at = message.find(temp); at != std::string::npos; at = message.find(temp, at)) {
    const std::size_t end = at + temp.size();
    if (end < message.size() && std::string_view("\n\t :,)'\"").find(message[end]) == std::string_view::npos) {
      at = end;
      continue;
    }
    message.replace(at, temp.size(), shown);
    at += shown.size();
  }
  return message;
}

// Runs `step` on a temporary file; a failure names the file it stands for instead.
template <class Step>
auto naming(const std::string& temp, const std::string& shown, Step&& step) {
  try {
    return step();
  } catch (const ExitError& e) {
    throw ExitError(shown_name(e.what(), temp, shown), e.status());
  } catch (const base::Error& e) {
    auto renamed = [&](const std::string& message) { return shown_name(message, temp, shown); };
    base::Error out(renamed(e.root()));
    for (std::size_t i = 1; i < e.messages().size(); ++i) out.context(renamed(e.messages()[i]));
    throw out;
  }
}

// An output file written through an 8 KiB buffer; `shown` names it in messages.
struct OutFile {
  FilePtr f;
  std::string path;
  // `file`, open for writing (the descriptor that made it: a temporary is never opened again by
  // name), written on from where it is.
  OutFile(FilePtr file, const std::string& shown) : f(std::move(file)), path(shown) {
    std::setvbuf(f.get(), nullptr, _IOFBF, 8192);
  }
  void write(const void* data, std::size_t n) { cfwrite(f.get(), {static_cast<const std::byte*>(data), n}); }
  void close() {
    if (std::fflush(f.get()) != 0 || std::fclose(f.release()) != 0)
      throw base::Error(path + ": write failed: " + std::strerror(errno));
  }
};

// Codon of three letters from position p as a 6-bit number.
std::uint32_t codon(const CompDna& d, std::uint32_t p) {
  const auto* w = d.words.data();
  return (std::uint32_t{letter_at(w, p)} << 4) | (std::uint32_t{letter_at(w, p + 1)} << 2) | letter_at(w, p + 2);
}

constexpr std::uint32_t cod(const char* s) {
  auto c = [](char x) -> std::uint32_t { return x == 'A' ? 0 : x == 'C' ? 1 : x == 'G' ? 2 : 3; };
  return (c(s[0]) << 4) | (c(s[1]) << 2) | c(s[2]);
}

bool is_stop(std::uint32_t c) { return c == cod("TAA") || c == cod("TAG") || c == cod("TGA"); }
bool is_rev_stop(std::uint32_t c) { return c == cod("TTA") || c == cod("CTA") || c == cod("TCA"); }

// Reading-frame and length filter; may turn the template to its reverse complement.
bool passes_filter(CompDna& d, std::uint8_t orf_mode, std::uint32_t L) {
  const std::uint32_t len = d.seqlen;
  if (orf_mode == 0) return len > L;
  if (orf_mode == 1) {
    if (len < L || len % 3 != 0 || len < 3) return false;
    std::uint32_t first = codon(d, 0), last = codon(d, len - 3);
    bool fwd = (first == cod("ATG") || first == cod("CTG") || first == cod("GTG") || first == cod("TTG") ||
                first == cod("ATT")) &&
               is_stop(last);
    bool rev =
        !fwd &&
        (last == cod("CAT") || last == cod("CAG") || last == cod("CAC") || last == cod("CAA") || last == cod("AAT")) &&
        is_rev_stop(first);
    if (!fwd && !rev) return false;
    if (rev) d.reverse_complement();
    for (std::uint32_t p = 0; p + 3 < len; p += 3)
      if (is_stop(codon(d, p))) return false;
    return true;
  }
  if (len < L) return false;
  if (len >= 6) {
    unsigned closed = 0;  // bits 0-2 forward frames, 3-5 reverse frames
    for (std::uint32_t p = 1; p + 5 <= len; ++p) {
      std::uint32_t c = codon(d, p);
      if (is_stop(c))
        closed |= 1u << (p % 3);
      else if (is_rev_stop(c))
        closed |= 8u << (p % 3);
      if (closed == 63) return false;
    }
  }
  return true;
}

struct Lengths {
  std::vector<std::uint32_t> lengths, window_counts, key_counts;
  void fit(std::uint32_t t, bool sparse) {
    if (t < lengths.size()) return;
    std::size_t size = std::max<std::size_t>(lengths.size(), 1024);
    while (size <= t) size *= 2;
    lengths.resize(size, 0);
    if (sparse) {
      window_counts.resize(size, 0);
      key_counts.resize(size, 0);
    }
  }
};

// The k-mer step of a sparse database: both strands, with optional homology reduction.
class SparseStep {
 public:
  SparseStep(const IndexOptions& o, std::uint32_t min_windows) : opts_(o), K_(min_windows) {}

  // True when the template was added (its counts in `lengths`).
  bool run(CompDna& d, GenericHashMap& map, Lengths& lens, const std::string& header) {
    const std::uint32_t k = map.kmersize, P = map.prefix_len;
    const std::uint64_t p = map.prefix;
    const bool homology = opts_.hom_query < 1.0 || opts_.hom_template < 1.0;
    if (!homology) {
      if (d.seqlen < k) return false;
      if (P == 0) {
        if (2 * std::uint64_t(d.seqlen - k) + 2 < K_) return false;
      } else {
        std::uint64_t found = 0;
        auto count = [&](std::uint64_t) { return ++found < K_; };
        for_each_window(d, P, p, KmerForm::of(map), count);
        if (found < K_) {
          d.reverse_complement();
          for_each_window(d, P, p, KmerForm::of(map), count);
          d.reverse_complement();
        }
        if (found < K_) return false;
      }
    } else if (!keep_after_homology(d, map, lens, header)) {
      return false;
    }
    const std::uint32_t t = map.db_size;
    lens.fit(t, true);
    std::uint32_t windows = 0, keys = 0;
    auto add = [&](std::uint64_t key) {
      ++windows;
      if (map.add(key, t)) ++keys;
      return true;
    };
    d.reverse_complement();
    for_each_window(d, P, p, KmerForm::of(map), add);
    d.reverse_complement();
    for_each_window(d, P, p, KmerForm::of(map), add);
    if (windows == 0) return false;
    lens.window_counts[t] = windows;
    lens.key_counts[t] = keys;
    return true;
  }

 private:
  bool keep_after_homology(CompDna& d, GenericHashMap& map, Lengths& lens, const std::string& header) {
    const std::uint32_t k = map.kmersize, P = map.prefix_len;
    if (d.seqlen < P + k) return false;
    const bool by_template = opts_.hom_template < 1.0;
    if (qscore_.size() < map.db_size) {
      qscore_.resize(map.db_size, 0);
      tscore_.resize(map.db_size, 0);
    }
    std::uint64_t q = 0;
    auto score = [&](std::uint64_t key) {
      ++q;
      const std::uint32_t e = map.find(key);
      if (e == kNoEntry) return true;
      map.for_each_value(e, [&](std::uint32_t t) {
        if (qscore_[t] == 0 && tscore_[t] == 0) scored_.push_back(t);
        ++qscore_[t];
      });
      if (by_template && seen_.insert(key).second) map.for_each_value(e, [&](std::uint32_t t) { ++tscore_[t]; });
      return true;
    };
    for_each_window(d, P, map.prefix, KmerForm::of(map), score);
    d.reverse_complement();
    for_each_window(d, P, map.prefix, KmerForm::of(map), score);
    d.reverse_complement();
    bool keep = true;
    if (q >= K_) {
      std::uint32_t best_q = 0, best_t = 0;
      double fq = 0, ft = 0;
      for (std::uint32_t t : scored_) {
        double f = double(qscore_[t]) / double(q);
        if (f > fq) fq = f, best_q = t;
        if (by_template && t < lens.key_counts.size() && lens.key_counts[t] > 0) {
          double g = double(tscore_[t]) / double(lens.key_counts[t]);
          if (g > ft) ft = g, best_t = t;
        }
      }
      bool drop;
      if (!by_template)
        drop = fq >= opts_.hom_query;
      else if (opts_.both_thresholds)
        drop = ft >= opts_.hom_template || fq >= opts_.hom_query;
      else
        drop = ft >= opts_.hom_template && fq >= opts_.hom_query;
      keep = !drop;
      std::uint32_t shown = keep ? map.db_size : (by_template && ft >= opts_.hom_template ? best_t : best_q);
      // Without one leading '>' (a header written ">>name" shows as its name), cut at its first NUL.
      std::string_view text(header.c_str());
      if (!text.empty() && text.front() == '>') text.remove_prefix(1);
      std::printf("%.*s\t%u\t%f\t%u", static_cast<int>(text.size()), text.data(), shown, fq, best_q);
      if (by_template) std::printf("\t%f\t%u", ft, best_t);
      std::printf("\n");
    } else {
      keep = false;
    }
    for (std::uint32_t t : scored_) qscore_[t] = tscore_[t] = 0;
    scored_.clear();
    seen_.clear();
    return keep;
  }

  const IndexOptions& opts_;
  std::uint64_t K_;
  std::vector<std::uint32_t> qscore_, tscore_, scored_;
  std::unordered_set<std::uint64_t> seen_;
};

// The four files of an index under construction: each is written under a temporary name beside the
// file it replaces (links followed) and all take their final names in one switch once the index is
// whole, so a build that fails or is killed, an add into the database itself included, leaves the
// previous files as they were (or, killed during the switch, for the next command to restore) and
// no temporary behind.
class StagedIndex {
 public:
  static constexpr const char* kSuffixes[] = {".length.b", ".name", ".seq.b", ".comp.b"};
  static constexpr const char* kDecon = ".decon.comp.b";
  StagedIndex(const std::string& out, bool decon) : prefix_(out) {
    for (const char* suffix : kSuffixes) suffixes_.push_back(suffix);
    if (decon) suffixes_.push_back(kDecon);
    for (const std::string& suffix : suffixes_) {
      File f;
      f.shown = out + suffix;
      f.temp = own_switch_temp(f.shown);
      files_.push_back(std::move(f));
    }
    // The temporaries' names can be known before the run: each is cleared of what an earlier
    // process of our id left and made anew ("x") here, never followed. The length, name and
    // sequence files are written through the streams that made them; the index and the map are
    // each written whole beside their temporary and renamed over it.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      try {
        FilePtr made = open_with_mode(files_[i].temp, "wbx");
        if (i < kStreamed) files_[i].stream = std::move(made);
      } catch (...) {
        for (std::size_t j = 0; j < i; ++j) std::remove(files_[j].temp.c_str());
        throw;
      }
    }
  }
  ~StagedIndex() {
    for (const File& f : files_)
      if (!f.renamed) std::remove(f.temp.c_str());
  }
  StagedIndex(const StagedIndex&) = delete;
  StagedIndex& operator=(const StagedIndex&) = delete;
  const std::string& temp(std::size_t i) const { return files_[i].temp; }
  const std::string& shown(std::size_t i) const { return files_[i].shown; }
  // The stream that made the length (0), name (1) or sequence (2) file, handed over once.
  FilePtr stream(std::size_t i) {
    if (!files_.at(i).stream) throw base::Error(files_[i].shown + ": its stream was handed over already");
    return std::move(files_[i].stream);
  }
  // The index file (.comp.b) goes last: it is the one a reader opens first.
  // With a decontamination map, it is switched with the index it was made from. Each file's digest
  // record is made from its finished temporary and switches with it.
  void commit() {
    std::vector<std::string> sources;
    for (const File& f : files_) sources.push_back(f.temp);
    std::vector<std::string> switched = stage_digests(prefix_, suffixes_, sources);
    switched.insert(switched.end(), suffixes_.begin(), suffixes_.end());
    // The records of the whole set last, made from the finished files (of the decontaminated
    // form too, with its map).
    const std::size_t staged = switched.size();
    try {
      switched.push_back(stage_set_record(prefix_, suffixes_, sources));
      if (suffixes_.back() == kDecon) switched.push_back(stage_set_record(prefix_, suffixes_, sources, true));
    } catch (...) {
      for (std::size_t i = 0; i < switched.size(); ++i)
        if (i < suffixes_.size() || i >= staged) ::unlink(switch_temp(prefix_ + switched[i], ::getpid()).c_str());
      throw;
    }
    switch_database(prefix_, switched);
    for (File& f : files_) f.renamed = true;
  }

 private:
  static constexpr std::size_t kStreamed = 3;
  struct File {
    std::string shown, temp;
    FilePtr stream;
    bool renamed = false;
  };
  std::string prefix_;
  std::vector<std::string> suffixes_;
  std::vector<File> files_;
};

// Loads the database to extend; fills the map and the length vectors, and starts the staged name and
// sequence files with the database's own.
GenericHashMap load_for_adding(const std::string& t_db, const std::string& out, StagedIndex& staged,
                               std::vector<FilePtr>& started, Lengths& lens, std::uint32_t& kmerindex) {
  std::fprintf(stderr, "# Loading database: %s\n", out.c_str());
  // Every file of it is read (and copied) from one set: no switch of them runs meanwhile.
  const DatabaseReading reading({t_db}, stderr);
  check_index_digests(database_files(t_db));
  // A file that ends early is named (the readers' own text names none).
  HashMapRefhits loaded;
  try {
    loaded = HashMapRefhits::load(t_db + ".comp.b");
  } catch (base::Error& e) {
    name_cut_file(e, t_db + ".comp.b");
    throw;
  }
  if (!loaded.hashed)
    throw base::Error(
        "ajout refusé à une base FullTable : ses valeurs seraient lues hors de leurs positions compactes");
  if (static_cast<std::int32_t>(loaded.db_size) < 0) throw base::Error("DB_size invalide");
  const bool sparse = loaded.prefix_len != 0 || loaded.prefix != 0;
  try {
    auto f = open_with_mode(t_db + ".length.b", "rb");
    std::uint32_t c = read_u32(f.get());
    if (c != loaded.db_size)
      throw base::Error("DB_size incohérent entre .comp.b et .length.b: " + t_db + ".length.b: count " +
                        std::to_string(c) + ", but " + t_db + ".comp.b: DB_size " + std::to_string(loaded.db_size));
    lens.lengths = read_u32_array(f.get(), c);
    if (sparse) {
      lens.window_counts = read_u32_array(f.get(), c);
      lens.key_counts = read_u32_array(f.get(), c);
    }
  } catch (base::Error& e) {
    name_cut_file(e, t_db + ".length.b");
    throw;
  }
  kmerindex = lens.lengths.empty() ? 0 : lens.lengths[0];
  // The name and sequence files are copied into the new database: they must be whole, as a mapping
  // run checks them (a cut file would give the added templates other templates' names or letters).
  if (!lens.lengths.empty()) {
    check_packed_templates(t_db, {lens.lengths.begin() + 1, lens.lengths.end()});
    check_template_names(t_db, lens.lengths.size() - 1);
  }
  for (std::size_t i : {1u, 2u}) {
    started[i] = staged.stream(i);
    naming(staged.temp(i), staged.shown(i),
           [&] { copy_file(t_db + (i == 1 ? ".name" : ".seq.b"), started[i].get(), staged.temp(i)); });
  }
  if (!loaded.key_index.present()) throw base::Error("key_index absent");
  if (!loaded.value_index.present()) throw base::Error("value_index absent");
  GenericHashMap map(loaded.size + 1, loaded.kmersize, loaded.mlen, loaded.flag);
  map.prefix = loaded.prefix;
  map.prefix_len = loaded.prefix_len;
  map.db_size = loaded.db_size;
  for (std::uint64_t i = loaded.n; i-- > 0;)
    map.push_new(loaded.key_index.get(i), value_list_to_vec(loaded.values.tail_from(loaded.value_index.get(i))));
  return map;
}

// "DB is empty!!!", then the cause when the files hold no sequence at all (headers alone, say) and
// the template files' names.
std::string empty_db_message(const std::vector<std::string>& templates, bool any_letter) {
  std::string message = "DB is empty!!!";
  if (!any_letter) message += " (no sequence)";
  for (std::size_t i = 0; i < templates.size(); ++i) message += (i ? ", " : ": ") + templates[i];
  message += '\n';
  return message;
}

}  // namespace

void make_db(const std::vector<std::string>& templates, const std::string& out, const IndexOptions& opts,
             const std::vector<std::string>& contamination) {
  Lengths lens;
  std::uint32_t kmerindex = opts.kmerindex;
  const bool adding = opts.t_db.has_value();
  StagedIndex staged(out, !contamination.empty());
  // The name and sequence files of the database added to, copied first into their streams.
  std::vector<FilePtr> started(3);
  GenericHashMap map = [&] {
    if (adding) return load_for_adding(*opts.t_db, out, staged, started, lens, kmerindex);
    std::uint64_t full = opts.mlen >= 32 ? ~std::uint64_t{0} : std::uint64_t{1} << (2 * opts.mlen);
    std::uint64_t size = (opts.chain_size > full - 1 || opts.full_table) ? full : opts.chain_size;
    GenericHashMap m(size, opts.kmersize, opts.mlen, opts.flag);
    m.prefix = opts.prefix;
    m.prefix_len = static_cast<std::uint32_t>(opts.prefix_len);
    return m;
  }();
  const bool sparse = map.prefix_len != 0 || map.prefix != 0;
  lens.fit(0, sparse);
  lens.lengths[0] = kmerindex;

  // Effective minimum length and minimum window count.
  const std::uint64_t P = map.prefix_len, k = map.kmersize, M = opts.min_len;
  std::uint64_t L, K = 1;
  if (M > k + P + 1) {
    L = M;
    K = 2 * P >= 64 ? 0 : (2 * (M - k - P) + 2) >> (2 * P);
  } else {
    L = std::max<std::uint64_t>(k, kmerindex);
  }
  std::fputs("# Indexing databases.\n", stderr);
  OutFile length_file(staged.stream(0), staged.shown(0));
  OutFile name_file(started[1] ? std::move(started[1]) : staged.stream(1), staged.shown(1));
  OutFile seq_file(started[2] ? std::move(started[2]) : staged.stream(2), staged.shown(2));
  const auto start = Clock::now();
  std::fputs("# Updating DBs\n", stderr);

  const auto& table = letter_table();
  std::string header;
  std::vector<std::uint8_t> codes;
  CompDna dna;
  SparseStep sparse_step(opts, static_cast<std::uint32_t>(std::min<std::uint64_t>(K, 0xFFFFFFFFu)));
  const auto L32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(L, 0xFFFFFFFFu));
  bool any_letter = false;  // whether the templates hold any sequence at all, for the refusal of none
  for (const auto& path : templates) {
    FileBuff in = FileBuff::open(path);
    std::fprintf(stderr, "# Reading inputfile: \t%s\n", path.c_str());
    while (read_fasta_record(in, header, codes, table)) {
      any_letter |= !codes.empty();
      const std::string name = header_name(header);
      const std::size_t b = pack_without_end_ns(codes, dna);
      bool added = passes_filter(dna, opts.orf_mode, L32);
      if (added && sparse) {
        added = sparse_step.run(dna, map, lens, header);
      } else if (added) {
        added = false;
        const std::uint32_t t = map.db_size;
        for_each_window(dna, 0, 0, KmerForm::of(map), [&](std::uint64_t key) {
          map.add(key, t);
          added = true;
          return true;
        });
      }
      if (!added) {
        std::fprintf(stderr, "# Skipped:\t%s\n", name.c_str());
        continue;
      }
      std::string line = name;
      if (b >= 1 && !opts.no_bias_print) line += " B" + std::to_string(b);
      line += '\n';
      name_file.write(line.data(), line.size());
      seq_file.write(dna.words.data(), std::size_t{dna.complen} * 8);
      if (dna.seqlen % 32 == 0) {
        const std::uint64_t zero = 0;
        seq_file.write(&zero, 8);
      }
      lens.fit(map.db_size, sparse);
      lens.lengths[map.db_size] = dna.seqlen;
      std::fprintf(stderr, "# Added:\t%s\n", name.c_str());
      ++map.db_size;
    }
    refuse_unread_fasta(in);
  }

  const std::uint32_t db_size = map.db_size;
  lens.fit(db_size, sparse);
  length_file.write(&db_size, 4);
  length_file.write(lens.lengths.data(), std::size_t{db_size} * 4);
  if (sparse) {
    lens.window_counts[0] = lens.key_counts[0] = 0;
    length_file.write(lens.window_counts.data(), std::size_t{db_size} * 4);
    length_file.write(lens.key_counts.data(), std::size_t{db_size} * 4);
  }
  length_file.close();
  name_file.close();
  seq_file.close();
  if (map.n == 0) throw ExitError(empty_db_message(templates, any_letter), 1);
  std::fprintf(stderr, "# Templates key-value pairs:\t%llu.\n", static_cast<unsigned long long>(map.n));
  std::fprintf(stderr, "#\n# Total time used for DB indexing: %.2f s.\n#\n", seconds_since(start));
  std::fputs("# Compressing templates\n", stderr);
  const auto cstart = Clock::now();
  naming(staged.temp(3), staged.shown(3), [&] { compress_db_to_file(std::move(map), staged.temp(3)); });
  // "created" is said of a database in place: with a decontamination map, once both are.
  if (contamination.empty()) {
    staged.commit();
    std::fputs("# Template database created.\n", stderr);
  }
  std::fprintf(stderr, "#\n# Total time used for DB compression: %.2f s.\n#\n", seconds_since(cstart));
  if (contamination.empty()) return;
  // The map is made from the new index before either takes its name: a run stopped between the
  // two cannot leave the new index beside the old map.
  decon_db(out, contamination, staged.temp(3), staged.temp(4));
  staged.commit();
  std::fputs("# Template database created.\n", stderr);
}

}  // namespace orvan::refhits
