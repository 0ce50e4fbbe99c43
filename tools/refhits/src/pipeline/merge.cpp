// The merge command. The base database (the larger table, "-t_db" on a tie) keeps its template
// numbers; the other's follow. Every k-mer of either index gets its templates from both, the
// base's first; the length, sequence and name files follow the same order.
#include "orvan/refhits/merge.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>

#include "../utils/help_row.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/refhits/compress.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

namespace {

// Calls f(key, templates) for every k-mer of the index.
template <class F>
void for_each_kmer(const HashMapRefhits& m, F&& f) {
  if (m.hashed) {
    for (std::uint64_t i = 0; i < m.n; ++i)
      f(m.key_index.get(i), value_list_to_vec(m.values.tail_from(m.value_index.get(i))));
    return;
  }
  const std::size_t size = m.exist.size();
  for (std::size_t key = 0; key < size; ++key) {
    const std::uint64_t start = m.exist.get(key);
    if (start != 1) f(key, value_list_to_vec(m.values.tail_from(start)));
  }
}

std::uint64_t table_size(const HashMapRefhits& m) { return m.exist.size(); }

// Counts a and b, then up to three blocks: a values of the first, b - 1 of the second.
void merge_length_files(const std::string& out, const std::string& first, const std::string& second) {
  FilePtr a = open_with_mode(first + ".length.b", "rb"), b = open_with_mode(second + ".length.b", "rb");
  const std::uint32_t na = read_u32(a.get()), nb = read_u32(b.get());
  if (na == 0 || nb == 0) throw base::Error("template count 0 in a length file");
  const std::uint32_t n = na + nb - 1;
  ReplacingFile file(out);
  auto put = [&](const std::vector<std::uint32_t>& v, std::size_t from) {
    if (v.size() > from)
      cfwrite(file.get(), std::as_bytes(std::span<const std::uint32_t>(v.data() + from, v.size() - from)));
  };
  put({n}, 0);
  for (int block = 0; block < 3; ++block) {
    std::vector<std::uint32_t> va, vb;
    try {
      va = read_u32_array(a.get(), na);
      vb = read_u32_array(b.get(), nb);
    } catch (const std::exception&) {
      if (block == 0) throw;
      break;  // older files hold a single block
    }
    put(va, 0);
    put(vb, 1);
  }
  file.commit();
}

void concat_files(const std::string& out, const std::string& first, const std::string& second) {
  ReplacingFile file(out);
  std::vector<char> buf(1048576);
  for (const std::string* path : {&first, &second}) {
    FilePtr in = open_with_mode(*path, "rb");
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0;)
      cfwrite(file.get(), std::as_bytes(std::span<const char>(buf.data(), n)));
    if (std::ferror(in.get())) throw base::Error(*path + ": " + std::strerror(errno));
  }
  file.commit();
}

constexpr const char* kWritten[] = {".comp.b", ".length.b", ".seq.b", ".name"};

// The merged files, each made whole under its temporary name; they take their final names in one
// switch (an -o that holds a database is then the old one or the new one, killed or not), and
// they go when the merge stops before it.
class StagedMerge {
 public:
  // The temporaries' names can be known before the run: each is cleared of what an earlier
  // process of our id left and made anew ("x") here, never followed, and the writes below replace
  // the run's own files.
  explicit StagedMerge(std::string prefix) : prefix_(std::move(prefix)) {
    for (std::size_t i = 0; i < std::size(kWritten); ++i) {
      try {
        open_with_mode(own_switch_temp(prefix_ + kWritten[i]), "wbx");
      } catch (...) {
        for (std::size_t j = 0; j < i; ++j) std::remove(temp(kWritten[j]).c_str());
        throw;
      }
    }
  }
  ~StagedMerge() {
    if (!switched_)
      for (const char* suffix : kWritten) std::remove(temp(suffix).c_str());
  }
  StagedMerge(const StagedMerge&) = delete;
  StagedMerge& operator=(const StagedMerge&) = delete;
  std::string temp(const char* suffix) const { return switch_temp(prefix_ + suffix, pid_); }
  // Each file's digest record is made from its finished temporary and switches with it.
  void commit() {
    const std::vector<std::string> suffixes(std::begin(kWritten), std::end(kWritten));
    std::vector<std::string> sources;
    for (const char* suffix : kWritten) sources.push_back(temp(suffix));
    std::vector<std::string> switched = stage_digests(prefix_, suffixes, sources);
    switched.insert(switched.end(), suffixes.begin(), suffixes.end());
    // The record of the whole set last, made from the finished files.
    try {
      switched.push_back(stage_set_record(prefix_, suffixes, sources));
    } catch (...) {
      for (std::size_t i = 0; i < suffixes.size(); ++i)
        ::unlink(switch_temp(prefix_ + switched[i], ::getpid()).c_str());
      throw;
    }
    switch_database(prefix_, switched);
    switched_ = true;
  }

 private:
  std::string prefix_;
  long pid_ = ::getpid();
  bool switched_ = false;
};

// Every file the merge writes is checked against every file of both databases (the
// decontaminated index too), under any name or link, and against the others it writes, before
// anything is read: a merge into one of its own databases would replace it.
void refuse_merge_over_inputs(const std::string& prefix, const std::string& first, const std::string& second) {
  // The merged files are named after the prefix: one naming a device would put them beside it.
  base::refuse_device_prefix(prefix);
  std::vector<std::filesystem::path> inputs, outputs;
  for (const std::string* db : {&first, &second})
    for (const char* suffix : {".comp.b", ".decon.comp.b", ".length.b", ".seq.b", ".name"}) {
      inputs.emplace_back(*db + suffix);
      inputs.emplace_back(digest_record_of(*db + suffix));
    }
  for (const std::string* db : {&first, &second})
    for (const bool decon : {false, true}) inputs.emplace_back(set_record_of(*db, decon));
  for (const char* suffix : kWritten) {
    outputs.emplace_back(prefix + suffix);
    outputs.emplace_back(digest_record_of(prefix + suffix));
  }
  outputs.emplace_back(set_record_of(prefix));
  base::refuse_outputs_over_inputs(inputs, outputs);
  base::refuse_repeated_outputs(outputs);
}

// A database's index, with its other files checked against it as a mapping run checks them: a
// damaged length, sequence or name file would make a merged database that no run can use.
HashMapRefhits load_database(const std::string& db) {
  check_index_digests(database_files(db));
  HashMapRefhits map;
  try {
    map = HashMapRefhits::load(db + ".comp.b");
  } catch (const ExitError&) {
    throw;  // the opener's report names the file
  } catch (base::Error& e) {
    // The index checks name the file of the database they refuse; a reader's text (a short read
    // of the index) names none.
    if (e.messages().size() == 1 && !e.root().starts_with(db)) e.context(db + ".comp.b");
    throw;
  }
  check_database_files(db, map.db_size);
  return map;
}

}  // namespace

std::string merge_help_text() {
  std::string out = "# refhits merge merges two indexed refhits databases.\n";
  out += help_row("Options:", "Desc:", "Default:");
  out += help_row("-o", "Output prefix", "");
  out += help_row("-t_db", "Add to DB", "");
  out += help_row("-s_db", "DB to merge", "");
  out += help_row("-tmp", "Set directory for temporary files", "");
  out += help_row("-v", "Version", "");
  out += help_row("-h", "Shows this help message", "");
  return out + "#\n";
}

int merge_run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  std::string prefix, first, second;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool value = i + 1 < words.size();
    if (w == "-o" || w == "-t_db" || w == "-s_db") {
      if (value) (w == "-o" ? prefix : w == "-t_db" ? first : second) = words[++i];
    } else if (w == "-tmp") {
      if (!value) continue;
      const std::string& v = words[i + 1];
      if (!v.empty() && v[0] == '-') continue;
      if (v.empty() || v.back() != '/') {
        err << "Invalid output directory specified.\n";
        return 1;
      }
      ++i;
    } else if (w == "-v") {
      out << "REFHITS_index-1.5.1\n";
      return 0;
    } else if (w == "-h") {
      out << merge_help_text();
      return 0;
    } else {
      err << "# Invalid option:\t" << w << "\n# Printing help message:\n" << merge_help_text();
      return 1;
    }
  }
  if (prefix.empty() || first.empty() || second.empty()) {
    err << "Insufficient number of agruments parsed.\n" << merge_help_text();
    return 1;
  }
  if (first == second) {
    err << "Indexes to merge cannot be the same.\n";
    return 1;
  }
  try {
    refuse_merge_over_inputs(prefix, first, second);
    // The output is held from before the merge to after its switch (another command writing it
    // waits); both databases are held for reading while they are read.
    const DatabaseWriting writing(prefix, stderr);
    std::optional<DatabaseReading> reading(std::in_place, std::vector<std::string>{first, second}, stderr);
    err << "# Merging *.comp.b\n";
    HashMapRefhits a = load_database(first), b = load_database(second);
    if (a.mlen != b.mlen || a.prefix != b.prefix || a.prefix_len != b.prefix_len || a.kmersize != b.kmersize) {
      // A half-merged database (lengths and names without their k-mers) would be unusable.
      err << "Hashmaps are not compatible.\n";
      return 1;
    }
    err << "# Hashmaps are compatible.\n";
    const bool swap = table_size(b) > table_size(a);
    const HashMapRefhits& base = swap ? b : a;
    const HashMapRefhits& added = swap ? a : b;
    const std::string& base_db = swap ? second : first;
    const std::string& added_db = swap ? first : second;

    err << "# Merging signatures.\n";
    GenericHashMap merged(table_size(base), base.kmersize, base.mlen, base.flag);
    merged.prefix = base.prefix;
    merged.prefix_len = base.prefix_len;
    merged.db_size = base.db_size + added.db_size - 1;
    const std::uint32_t shift = base.db_size - 1;
    for_each_kmer(base, [&](std::uint64_t key, const std::vector<std::uint32_t>& ts) {
      for (std::uint32_t t : ts) merged.add(key, t);
    });
    for_each_kmer(added, [&](std::uint64_t key, const std::vector<std::uint32_t>& ts) {
      for (std::uint32_t t : ts) merged.add(key, t + shift);
    });
    StagedMerge staged(prefix);
    err << "# Dumping new index.\n";
    compress_db_to_file(std::move(merged), staged.temp(".comp.b"));
    err << "# Clean up new index.\n# Merging *.length.b\n";
    merge_length_files(staged.temp(".length.b"), base_db, added_db);
    err << "# Merging *.seq.b\n";
    concat_files(staged.temp(".seq.b"), base_db + ".seq.b", added_db + ".seq.b");
    err << "# Merging *.name\n";
    concat_files(staged.temp(".name"), base_db + ".name", added_db + ".name");
    reading.reset();
    staged.commit();
  } catch (const std::exception& e) {
    err.flush();
    if (dynamic_cast<const ExitError*>(&e)) return report_read_error(e);
    err << "refhits merge: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace orvan::refhits
