#include "orvan/refhits/decon.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "list_table.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/filebuff.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "windows.hpp"

namespace orvan::refhits {

namespace {

using Lists = std::vector<std::vector<std::uint32_t>>;

// The next byte, refilling as needed; -1 at the end of input.
int next_byte(FileBuff& in) {
  if (in.pos == in.bytes && in.refill() == 0) return -1;
  return in.buffer[in.pos++];
}

// The next byte of the current line; -1 at its end (an LF, a CR LF or a lone CR, taken) and at the
// end of the input.
int line_byte(FileBuff& in) {
  const int c = next_byte(in);
  if (c == '\n') return -1;
  if (c == '\r' && in.old_mac) {
    finish_cr_line_end(in);
    return -1;
  }
  return c;
}

// One FASTQ record: header after "@", sequence codes; separator and qualities are passed over.
bool read_fastq_record(FileBuff& in, std::string& header, std::vector<std::uint8_t>& seq,
                       const std::array<std::uint8_t, 256>& table) {
  header.clear();
  seq.clear();
  int c = next_byte(in);
  while (c == '\n' || (c == '\r' && in.old_mac)) {
    in.lines += c == '\n';
    c = next_byte(in);
  }
  if (c != '@') return false;
  while ((c = line_byte(in)) >= 0) header.push_back(static_cast<char>(c));
  check_header_line_ends(in, header);
  in.lines += 4;  // the header, sequence, separator and quality lines
  while (!header.empty() && (header.back() == '\r' || header.back() == ' ')) header.pop_back();
  while ((c = line_byte(in)) >= 0) {
    std::uint8_t code = table[static_cast<unsigned char>(c)];
    if (code != 8 && code != 16)
      seq.push_back(code);
    else if (code == 8 && is_binary_byte(static_cast<unsigned char>(c)))
      throw base::Error(not_sequence_text(in, static_cast<unsigned char>(c)));
  }
  while (line_byte(in) >= 0) {
  }
  for (std::size_t i = 0; i < seq.size() && (c = next_byte(in)) >= 0; ++i) {
  }
  while (line_byte(in) >= 0) {
  }
  return !header.empty() || !seq.empty();
}

// The database's lists, numbered as its keys (hashed) or its occupied slots from the top
// (direct), and the slot-to-list table of the direct form.
struct Marked {
  Lists lists;
  std::vector<std::uint32_t> slot_list;
};

Marked copy_lists(const HashMapRefhits& map) {
  Marked m;
  if (!map.hashed) {
    if (map.mlen < map.kmersize) throw base::Error("décontamination FullTable refusée : mlen inférieur à kmersize");
    if (map.db_size >= 65535) throw base::Error("décontamination FullTable refusée : DB_size à 65535 ou plus");
    m.lists.resize(map.n);
    m.slot_list.assign(map.size, kNoEntry);
    std::uint64_t next = map.n;
    for (std::uint64_t slot = map.size; slot-- > 0;) {
      std::uint64_t start = map.exist.get(slot);
      if (start == 1) continue;
      if (next == 0) throw base::Error("deCon FullTable: plus d'emplacements occupés que n");
      --next;
      m.slot_list[slot] = static_cast<std::uint32_t>(next);
      m.lists[next] = value_list_to_vec(map.values.tail_from(start));
    }
    if (next != 0) throw base::Error("deCon FullTable: moins d'emplacements occupés que n");
    return m;
  }
  if (!map.value_index.present()) throw base::Error("value_index absent");
  m.lists.reserve(map.n);
  for (std::uint64_t i = 0; i < map.n; ++i)
    m.lists.push_back(value_list_to_vec(map.values.tail_from(map.value_index.get(i))));
  return m;
}

// Marks the lists of the strand's keys; returns how many lists received the mark.
std::uint32_t mark_strand(Marked& m, const HashMapRefhits& map, const CompDna& d) {
  if (d.seqlen < map.kmersize) return 0;
  const std::uint32_t mark = map.db_size;
  std::uint32_t marked = 0;
  for_each_window(d, map.prefix_len, map.prefix, KmerForm::of(map), [&](std::uint64_t key) {
    std::uint64_t list;
    if (!map.hashed) {
      list = m.slot_list[key & map.key_mask];
      if (list == kNoEntry) return true;
    } else {
      auto pos = map.find_key_position(key);
      if (!pos) return true;
      list = *pos;
    }
    auto& l = m.lists[list];
    if (l.empty() || l.back() != mark) {
      l.push_back(mark);
      ++marked;
    }
    return true;
  });
  return marked;
}

void write_marked(const HashMapRefhits& map, Marked& m, const std::string& path) {
  constexpr std::uint64_t kLimit = 0xFFFFFFFEull;
  ListTable table;
  std::vector<std::uint32_t> exist, value_index;
  if (!map.hashed) {
    std::fputs("# Compressing indexes.\n", stderr);
    exist.assign(map.size, 1);
    for (std::uint64_t slot = map.size; slot-- > 0;) {
      if (m.slot_list[slot] == kNoEntry) continue;
      exist[slot] = static_cast<std::uint32_t>(table.start_of(m.lists[m.slot_list[slot]]));
      if (table.count() > kLimit) throw base::Error("deCon FullTable: index de valeurs dépassant u32 non porté");
    }
  } else {
    if (map.n >= (std::uint64_t{1} << 32)) throw base::Error("deCon des index dépassant u32 non porté");
    value_index.assign(map.n, 0);
    for (std::uint64_t i = map.n; i-- > 0;) {
      value_index[i] = static_cast<std::uint32_t>(table.start_of(m.lists[i]));
      if (table.count() > kLimit) throw base::Error("deCon des index dépassant u32 non porté");
    }
    exist.resize(map.size + 1);
    for (std::uint64_t b = 0; b <= map.size; ++b) exist[b] = static_cast<std::uint32_t>(map.exist.get(b));
  }
  m.lists = {};
  std::fputs("# Finalizing indexes.\n", stderr);
  ReplacingFile f(path);
  std::setvbuf(f.get(), nullptr, _IOFBF, 8192);
  auto put = [&](const auto& v) { cfwrite(f.get(), std::as_bytes(std::span(&v, 1))); };
  auto put_all = [&](const auto& v) { cfwrite(f.get(), std::as_bytes(std::span(v))); };
  put(map.db_size);
  put(map.mlen);
  put(map.prefix_len);
  put(map.prefix);
  put(std::uint64_t{map.hashed ? map.size + 1 : map.size});
  put(map.n);
  put(std::uint64_t{table.count()});
  put(std::uint64_t{map.hashed ? map.null_index : 1});
  put_all(exist);
  if (map.db_size < 65535)
    put_all(table.values<std::uint16_t>());
  else
    put_all(table.values<std::uint32_t>());
  if (map.hashed) {
    if (map.mlen <= 16) {
      std::vector<std::uint32_t> keys(map.n + 1);
      for (std::uint64_t i = 0; i <= map.n; ++i) keys[i] = static_cast<std::uint32_t>(map.key_index.get(i));
      put_all(keys);
    } else {
      std::vector<std::uint64_t> keys(map.n + 1);
      for (std::uint64_t i = 0; i <= map.n; ++i) keys[i] = map.key_index.get(i);
      put_all(keys);
    }
    put_all(value_index);
  }
  put(map.kmersize);
  put(map.flag);
  f.commit();
}

// A file that ends early is named (the reader's own text names none).
HashMapRefhits load_index(const std::string& db, const std::string& comp) {
  try {
    return HashMapRefhits::load(comp);
  } catch (base::Error& e) {
    name_cut_file(e, db + ".comp.b");
    throw;
  }
}

void mark_and_write(const std::vector<std::string>& contamination_files, const HashMapRefhits& map,
                    const std::string& out) {
  Marked m = copy_lists(map);
  std::fputs("# Adding decontamination information\n", stderr);
  const auto start = std::chrono::steady_clock::now();
  const auto& table = letter_table();
  std::string header;
  std::vector<std::uint8_t> codes;
  CompDna dna;
  std::uint64_t counter = 0;
  for (const auto& path : contamination_files) {
    FileBuff in = FileBuff::open(path);
    const bool fastq = in.bytes > 0 && in.buffer[0] == '@';
    std::fprintf(stderr, "# Reading inputfile: \t%s\n", path.c_str());
    while (fastq ? read_fastq_record(in, header, codes, table) : read_fasta_record(in, header, codes, table)) {
      std::fprintf(stderr, "# Decon:\t%s\n", header_name(header).c_str());
      if (codes.size() <= map.kmersize) continue;
      pack_without_end_ns(codes, dna);
      counter += mark_strand(m, map, dna);
      dna.reverse_complement();
      counter += mark_strand(m, map, dna);
    }
    if (!fastq) refuse_unread_fasta(in);
  }
  std::fputs("# Contamination information added.\n", stderr);
  std::fprintf(stderr, "# %u kmers mapped to the DB.\n", static_cast<std::uint32_t>(counter));
  std::fprintf(stderr, "# Contamination mapped to %f %% of the DB.\n", 100.0 * double(counter) / double(map.n));
  std::fputs("# Compressing templates\n", stderr);
  write_marked(map, m, out);
  std::fprintf(stderr, "#\n# Total time used for DB decontamination: %.2f s.\n#\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fputs("# Dumping DB.\n", stderr);
}

}  // namespace

void decon_db(const std::string& db, const std::vector<std::string>& contamination_files) {
  std::fputs("# Opening values\n", stderr);
  const HashMapRefhits map = [&] {
    // Read whole with no switch of the database's files running meanwhile.
    const DatabaseReading reading({db}, stderr);
    check_index_digests(database_files(db));
    return load_index(db, db + ".comp.b");
  }();
  // The new map takes its name in a switch, as the other files of a database do: whole, beside
  // the index it was made from, and after the readers of the old one.
  const std::string temp = own_switch_temp(db + ".decon.comp.b");
  // Taken exclusively before it is written, as every file of a switch is: nothing planted at the
  // name between its clearing and its writing is followed.
  open_with_mode(temp, "wbx");
  try {
    mark_and_write(contamination_files, map, temp);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // Its digest record switches with it.
  std::vector<std::string> switched;
  try {
    switched = stage_digests(db, {".decon.comp.b"}, {temp});
    switched.push_back(".decon.comp.b");
    // The record of the decontaminated set last: the new map's digest beside those of the files it
    // was made from.
    switched.push_back(stage_set_record(db, {".decon.comp.b"}, {temp}, true));
  } catch (...) {
    ::unlink(temp.c_str());
    for (const auto& s : switched)
      if (s.ends_with(".sha256")) ::unlink(switch_temp(db + s, ::getpid()).c_str());
    throw;
  }
  switch_database(db, switched);
}

void decon_db(const std::string& db, const std::vector<std::string>& contamination_files, const std::string& comp,
              const std::string& out) {
  std::fputs("# Opening values\n", stderr);
  mark_and_write(contamination_files, load_index(db, comp), out);
}

}  // namespace orvan::refhits
