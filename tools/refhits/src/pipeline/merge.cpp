// The merge command. The base database (the larger table, "-t_db" on a tie) keeps its template
// numbers; the other's follow. Every k-mer of either index gets its templates from both, the
// base's first; the length, sequence and name files follow the same order.
#include "orvan/refhits/merge.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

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

// Calls f(key, value position) for every k-mer of the index, in the order the index stores them.
template <class F>
void for_each_kmer(const HashMapRefhits& m, F&& f) {
  if (m.hashed) {
    for (std::uint64_t i = 0; i < m.n; ++i) f(m.key_index.get(i), m.value_index.get(i));
    return;
  }
  const std::size_t size = m.exist.size();
  for (std::size_t key = 0; key < size; ++key) {
    const std::uint64_t start = m.exist.get(key);
    if (start != 1) f(key, start);
  }
}

constexpr std::uint64_t kNoId = ~std::uint64_t{0};

// The value lists of both indexes in one position space (the second's shifted by the first's
// value-array size), in increasing position order: a list's number here is its value-list id.
// A first-index list also holds the head of the chain of the pairs it begins.
class MiddleLayer {
 public:
  // Adds the lists of `m`'s value array from its start; returns start + the offset reached.
  std::uint64_t add_value_lists(const HashMapRefhits& m, std::uint64_t start) {
    const std::uint64_t size = m.values.size();
    std::uint64_t at = 0;
    while (at < size) {
      pos_.push_back(start + at);
      at += m.values.tail_from(at).first() + 1;
    }
    return start + at;
  }
  void finish() {
    pos_.shrink_to_fit();
    head_.assign(pos_.size(), kNoId);
  }
  std::uint64_t size() const { return pos_.size(); }
  std::uint64_t position(std::uint64_t id) const { return pos_[id]; }
  // The id of the list at joined position p.
  std::uint64_t id_at(std::uint64_t p) const {
    const auto it = std::lower_bound(pos_.begin(), pos_.end(), p);
    if (it == pos_.end() || *it != p) throw base::Error("merge: a k-mer's value index is not the start of a list");
    return static_cast<std::uint64_t>(it - pos_.begin());
  }
  std::uint64_t& head(std::uint64_t id) { return head_[id]; }

 private:
  std::vector<std::uint64_t> pos_, head_;
};

// The merged hash map: the first index's parameters, every k-mer once with its value-list id,
// and the pairs of lists that k-mers of both indexes hold.
struct MergedMap {
  bool direct = false;
  std::uint64_t table_size = 0;
  std::uint64_t n = 0;
  std::vector<std::uint64_t> table;  // direct: the id of every slot; hashed: each bucket's first key
  std::vector<std::uint64_t> keys;   // hashed: keys in bucket order, then the closing entry
  std::vector<std::uint64_t> ids;    // hashed: the id of each key
  ChainTable pairs;
};

// Every k-mer of either index gets one value-list id: its own list's when only one index holds
// it, the pair (first list, second list) when both do, each distinct pair stored once.
MergedMap merge_signatures(const HashMapRefhits& first, const HashMapRefhits& second, MiddleLayer& middle,
                           std::ostream& err) {
  MergedMap out;
  const std::uint64_t shift = first.v_index;
  const std::uint64_t M = middle.size();
  const std::uint64_t space = key_mask_for(first.mlen) + 1;
  const auto pair_id = [&](std::uint64_t a, std::uint64_t b) {
    std::uint64_t& head = middle.head(a);
    const std::uint64_t t = out.pairs.insert(head == kNoId ? out.pairs.used() : head, a, b);
    if (head == kNoId) head = t;
    return M + t;
  };
  const auto direct_merge = [&] {
    out.direct = true;
    out.table_size = space;
    out.table.assign(space, kNoId);
    err << "# Getting middlelayer signatures from first index.\n";
    for_each_kmer(first, [&](std::uint64_t key, std::uint64_t pos) {
      out.table[key & first.key_mask] = middle.id_at(pos);
      ++out.n;
    });
    err << "# Merging middlelayer signatures with second index.\n";
    for_each_kmer(second, [&](std::uint64_t key, std::uint64_t pos) {
      std::uint64_t& slot = out.table[key & first.key_mask];
      const std::uint64_t b = middle.id_at(pos + shift);
      if (slot == kNoId) {
        slot = b;
        ++out.n;
      } else {
        slot = pair_id(slot, b);
      }
    });
  };
  if (!first.hashed) {
    direct_merge();
    return out;
  }

  err << "# Identifying unique k-mers.\n";
  std::uint64_t n = first.n;
  for_each_kmer(second, [&](std::uint64_t key, std::uint64_t) {
    if (!first.find_key_position(key)) ++n;
  });
  err << "# Adjusting size of new index.\n";
  std::uint64_t size = first.exist.size();
  if (n >= size) {
    if (4 * size >= space) {
      direct_merge();
      return out;
    }
    size *= 2;
  }
  out.table_size = size;
  const std::uint64_t mask = size - 1;
  const auto bucket = [&](std::uint64_t key) { return (first.flag ? mix_key(key) : key) & mask; };
  struct Entry {
    std::uint64_t bucket, key, id;
  };
  const auto sorted = [&](const HashMapRefhits& m, std::uint64_t start) {
    std::vector<Entry> v;
    v.reserve(m.n);
    for_each_kmer(m, [&](std::uint64_t key, std::uint64_t pos) {
      v.push_back({bucket(key), key, middle.id_at(pos + start)});
    });
    std::sort(v.begin(), v.end(), [](const Entry& x, const Entry& y) {
      return x.bucket != y.bucket ? x.bucket < y.bucket : x.key < y.key;
    });
    return v;
  };
  err << "# Sorting buckets of first index w.r.t. new index.\n";
  const std::vector<Entry> a = sorted(first, 0);
  err << "# Sorting buckets of second index w.r.t. new index.\n";
  const std::vector<Entry> b = sorted(second, shift);

  err << "# Merging signatures between indexes.\n";
  out.table.assign(size, n);
  out.keys.reserve(n + 1);
  out.ids.reserve(n);
  const auto push = [&](const Entry& e, std::uint64_t id) {
    if (out.table[e.bucket] == n) out.table[e.bucket] = out.keys.size();
    out.keys.push_back(e.key);
    out.ids.push_back(id);
  };
  std::size_t i = 0, j = 0;
  const auto before = [](const Entry& x, const Entry& y) {
    return x.bucket != y.bucket ? x.bucket < y.bucket : x.key < y.key;
  };
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && before(a[i], b[j]))) {
      push(a[i], a[i].id);
      ++i;
    } else if (i == a.size() || before(b[j], a[i])) {
      push(b[j], b[j].id);
      ++j;
    } else {
      push(a[i], pair_id(a[i].id, b[j].id));
      ++i;
      ++j;
    }
  }
  err << "# Getting new v_index.\n";
  if (out.keys.size() != n) {
    err << "!Did not get the expected pairs.\n";
    err.flush();
    base::remove_pending_outputs();  // no output of the run stays staged beside its name
    std::exit(1);
  }
  out.n = n;
  out.keys.push_back(0);
  close_key_index(out.keys, n, bucket);
  return out;
}

// Writes the merged index: header, exist array, value lists (each id's list once, at the end of
// the new value array the first time a slot or key meets it), key and value indexes, and the
// first index's trailer.
void write_merged_index(const HashMapRefhits& first, const HashMapRefhits& second, const MiddleLayer& middle,
                        const MergedMap& merged, const std::string& path, std::ostream& err) {
  const std::uint32_t db_size = first.db_size + second.db_size - 1;
  const std::uint32_t shift = first.db_size - 1;
  const std::uint64_t M = middle.size();
  // An unchanged list of one index (the second's renumbered), or the two lists of a pair.
  struct Part {
    const HashMapRefhits* m;
    std::uint64_t pos;
    std::uint32_t add;
  };
  const auto part_of = [&](std::uint64_t id) {
    const std::uint64_t p = middle.position(id);
    return p < first.v_index ? Part{&first, p, 0} : Part{&second, p - first.v_index, shift};
  };
  const auto parts_of = [&](std::uint64_t id, Part(&out)[2]) {
    if (id < M) {
      out[0] = part_of(id);
      return 1;
    }
    out[0] = part_of(merged.pairs.a(id - M));
    out[1] = part_of(merged.pairs.b(id - M));
    return 2;
  };
  const std::vector<std::uint64_t>& slots = merged.direct ? merged.table : merged.ids;
  // The expected value-array size: the list of every id in use, once.
  std::vector<std::uint64_t> placed(M + merged.pairs.used(), kNoId);
  std::uint64_t expected = 0;
  for (const std::uint64_t id : slots) {
    if (id == kNoId || placed[id] != kNoId) continue;
    placed[id] = 0;
    Part parts[2];
    const int k = parts_of(id, parts);
    expected += 1;
    for (int x = 0; x < k; ++x) expected += parts[x].m->values.tail_from(parts[x].pos).first();
  }
  std::fill(placed.begin(), placed.end(), kNoId);

  err << "# Dumping new index.\n";
  const IndexWidths w = index_widths(db_size, first.mlen, merged.table_size, merged.n, expected);
  err << "# Creating new signatures.\n";
  std::vector<std::uint32_t> values;
  values.reserve(expected);
  std::vector<std::uint64_t> exist(merged.direct ? merged.table_size : 0, 1);
  std::vector<std::uint64_t> value_index(merged.direct ? 0 : merged.n);
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const std::uint64_t id = slots[s];
    if (id == kNoId) continue;
    if (placed[id] == kNoId) {
      placed[id] = values.size();
      Part parts[2];
      const int k = parts_of(id, parts);
      const std::size_t count_at = values.size();
      values.push_back(0);
      for (int x = 0; x < k; ++x) {
        const ValueView v = parts[x].m->values.tail_from(parts[x].pos);
        const std::uint64_t c = v.first();
        values[count_at] += static_cast<std::uint32_t>(c);
        for (std::uint64_t e = 1; e <= c; ++e) values.push_back(static_cast<std::uint32_t>(v.get(e)) + parts[x].add);
      }
    }
    (merged.direct ? exist : value_index)[s] = placed[id];
  }
  if (values.size() != expected) err << "New signatures does not match expected v_index\n";

  ReplacingFile file(path);
  std::FILE* f = file.get();
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  const auto put = [&](const auto& v) { cfwrite(f, std::as_bytes(std::span(&v, 1))); };
  const auto put_wide = [&](const std::vector<std::uint64_t>& v, unsigned width) {
    if (width == 8) return cfwrite(f, std::as_bytes(std::span(v)));
    const std::vector<std::uint32_t> narrow(v.begin(), v.end());
    cfwrite(f, std::as_bytes(std::span(narrow)));
  };
  put(db_size);
  put(first.mlen);
  put(first.prefix_len);
  put(first.prefix);
  put(merged.table_size);
  put(merged.n);
  put(std::uint64_t{values.size()});
  put(std::uint64_t{merged.direct ? 1 : merged.n});
  put_wide(merged.direct ? exist : merged.table, w.exist);
  if (w.values == 4) {
    cfwrite(f, std::as_bytes(std::span(values)));
  } else {
    const std::vector<std::uint16_t> narrow(values.begin(), values.end());
    cfwrite(f, std::as_bytes(std::span(narrow)));
  }
  if (!merged.direct) {
    put_wide(merged.keys, w.key);
    put_wide(value_index, w.value_index);
  }
  put(first.kmersize);
  put(first.flag);
  file.commit();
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

    err << "# Adding middle layer.\n";
    MiddleLayer middle;
    const std::uint64_t t1 = middle.add_value_lists(base, 0);
    if (t1 != base.v_index) err << "middle t1 (" << t1 << ") does not match v_index1 (" << base.v_index << ")\n";
    const std::uint64_t t2 = middle.add_value_lists(added, base.v_index);
    if (t2 != base.v_index + added.v_index)
      err << "middle t2 (" << t2 << ") does not match v_index2 (" << base.v_index + added.v_index << ")\n";
    middle.finish();
    err << "# Merging signatures.\n";
    MergedMap merged = merge_signatures(base, added, middle, err);
    StagedMerge staged(prefix);
    write_merged_index(base, added, middle, merged, staged.temp(".comp.b"), err);
    merged = MergedMap{};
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
