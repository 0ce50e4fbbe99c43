#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

namespace {

constexpr const char* kUpdateHelp =
    "# REFHITS_update synchronises refhits-indexes to the needed version.\n# Options are:\t\tDesc:\t\t\t\t\t"
    "Requirements:\n#\n#\t-t_db\t\tTemplate DB\t\t\t\tREQUIRED\n#\t-v\t\t[XXYY], from version major version XX\n"
    "#\t\t\tto major version YY. Use minor version,\n#\t\t\tif major version is 0.\t\t\tREQUIRED\n#\t-h\t\tShows "
    "this help message\n#\n";

// A failure of the conversion: its message and the exit status.
struct Failure {
  std::string message;
  int status;
};

// One of the conversion's own messages, then the file it concerns (as an I/O failure names it)
// and, for a damaged index, what was found.
Failure named_failure(const char* message, const std::string& path, const std::string& found = {}) {
  return {std::string(message) + "Filename:\t" + path + "\n" + (found.empty() ? "" : found + "\n"), 1};
}

Failure io_failure(int err, const std::string& name = {}) {
  std::string m = name.empty() ? std::string() : "\nFilename:\t" + name + "\n";
  int status = err ? err : 1;
  return {m + "Error: " + std::to_string(status) + " (" + std::strerror(status) + ")\n", status};
}

// Reads exactly `bytes`; false at a short read.
bool read_into(std::FILE* f, void* out, std::size_t bytes) {
  return bytes == 0 || std::fread(out, 1, bytes, f) == bytes;
}

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

// The length file's arrays in their new order, written beside it to take its place in the switch
// (`staged`); a file already in order is left out of it.
std::optional<Failure> rotate_length_file(const std::string& prefix, bool& three, bool& staged) {
  const std::string path = prefix + ".length.b";
  staged = false;
  File file{std::fopen(held_file(path).c_str(), "rbe")};
  if (!file.f) return io_failure(errno, path);
  std::uint32_t c = 0;
  if (!read_into(file.f, &c, 4)) return named_failure("Reading error.\n", path);
  // At most the three arrays of the count are read, and never more than the file holds: a
  // damaged count would otherwise take gigabytes before the file is found too short for it.
  std::vector<std::uint32_t> data(static_cast<std::size_t>(std::min(3 * std::uint64_t{c}, bytes_left(file.f) / 4 + 1)));
  std::size_t got = std::fread(data.data(), 1, data.size() * 4, file.f);
  std::size_t w = got / 4;
  // Past its three arrays a file keeps what it holds there, as a rewrite of the arrays in place did.
  std::string tail;
  for (char buf[8192]; std::size_t n = std::fread(buf, 1, sizeof buf, file.f);) tail.append(buf, n);
  three = false;
  if (w == c) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> order;  // (first value, count) written after the count
  if (w == 2 * std::size_t{c}) {
    std::fputs("DB is old.\nIt will only work for \"-Sparse\" mapping!!!\n", stderr);
    order = {{0, c}, {0, 2 * std::size_t{c}}};
    tail.clear();
  } else if (w == 3 * std::size_t{c}) {
    order = {{2 * std::size_t{c}, c}, {0, 2 * std::size_t{c}}};
    three = true;
  } else {
    return named_failure("DB is malformed.\n", path);
  }
  const std::string tmp = own_switch_temp(path);
  File out{std::fopen(tmp.c_str(), "wbxe")};
  if (!out.f) return io_failure(errno, tmp);
  bool ok = std::fwrite(&c, 4, 1, out.f) == 1;
  for (const auto& [from, count] : order) ok = ok && std::fwrite(data.data() + from, 4, count, out.f) == count;
  ok = ok && (tail.empty() || std::fwrite(tail.data(), 1, tail.size(), out.f) == tail.size());
  ok = std::fflush(out.f) == 0 && ok;
  const int e = errno;
  std::fclose(out.f);
  out.f = nullptr;
  if (!ok) {
    std::remove(tmp.c_str());
    return io_failure(e);
  }
  staged = true;
  return std::nullopt;
}

// Converts name + ".comp.b" into its temporary, which takes its place in the switch; `converted`
// false when an array could not be read in full. The old uncompressed map (name + ".b") is removed
// first, unless `keep_old` (it is then for the caller to remove).
std::optional<Failure> convert_hash_map(const std::string& name, bool three, bool& converted, bool keep_old = false) {
  converted = false;
  if (!keep_old) std::remove((name + ".b").c_str());
  const std::string path = name + ".comp.b";
  File in{std::fopen(held_file(path).c_str(), "rbe")};
  if (!in.f) return io_failure(errno, path);
  struct {
    std::uint32_t db_size, kmersize, prefix_len;
    std::uint64_t prefix, size;
    std::uint32_t n, words, v_index, null_index;
  } h;
  bool ok = read_into(in.f, &h.db_size, 4) && read_into(in.f, &h.kmersize, 4) && read_into(in.f, &h.prefix_len, 4) &&
            read_into(in.f, &h.prefix, 8) && read_into(in.f, &h.size, 8) && read_into(in.f, &h.n, 4) &&
            read_into(in.f, &h.words, 4) && read_into(in.f, &h.v_index, 4) && read_into(in.f, &h.null_index, 4);
  if (!ok) return named_failure("Reading error.\n", path);
  if (!(h.size >= h.n && h.n != 0)) return named_failure("DB is not of version 0.14\n", path);
  // Keys are spelled from the packed sequence in 64-bit words.
  if (h.kmersize == 0 || h.kmersize > 32)
    return named_failure("DB is not of version 0.14\n", path,
                         "key length " + std::to_string(h.kmersize) +
                             " in the header, outside 1 to 32 letters (damaged index)");
  const bool direct = h.kmersize < 32 && h.size == (std::uint64_t{1} << (2 * h.kmersize));
  std::vector<std::uint32_t> exist, values, key_index, value_index;
  std::vector<std::uint64_t> packed;
  auto read_array = [&](auto& v, std::uint64_t count) {
    // A count beyond what the file holds is a short read, found before its memory is taken.
    if (count > bytes_left(in.f) / sizeof(v[0])) return false;
    v.resize(count);
    return read_into(in.f, v.data(), count * sizeof(v[0]));
  };
  ok = read_array(exist, h.size) && (direct || read_array(packed, h.words)) && read_array(values, h.v_index) &&
       (direct || (read_array(key_index, std::uint64_t{h.n} + 1) && read_array(value_index, h.n)));
  std::fclose(in.f);
  in.f = nullptr;
  if (!ok) {
    // Named here: the failure the run ends with ("Conversion error.") names no file.
    std::fputs((path + ": ends inside its arrays; left as it was\n").c_str(), stderr);
    return std::nullopt;
  }

  // Written beside the old file, which the switch replaces once all is complete; a link is
  // followed, so the file it names is upgraded and the link stays.
  const std::string tmp = own_switch_temp(path);
  // Made anew ("x") once an earlier process of our id's leftover is cleared: never followed.
  File out{std::fopen(tmp.c_str(), "wbxe")};
  if (!out.f) return io_failure(errno, tmp);
  std::setvbuf(out.f, nullptr, _IOFBF, 8192);
  bool w = true;
  auto put = [&](const auto& v) { w = w && std::fwrite(&v, sizeof v, 1, out.f) == 1; };
  auto put_all = [&](const auto& v) {
    w = w && (v.empty() || std::fwrite(v.data(), sizeof v[0], v.size(), out.f) == v.size());
  };
  put(h.db_size);
  put(h.kmersize);
  put(h.prefix_len);
  put(std::uint64_t{h.prefix_len == 0 && three ? 1 : h.prefix});
  put(h.size);
  put(std::uint64_t{h.n});
  put(std::uint64_t{h.v_index});
  put(std::uint64_t{h.null_index});
  put_all(exist);
  if (h.db_size <= 65534) {
    std::vector<std::uint16_t> narrow(values.begin(), values.end());
    put_all(narrow);
  } else {
    put_all(values);
  }
  if (!direct) {
    if (h.kmersize > 16) {
      const unsigned k2 = 2 * h.kmersize;
      std::vector<std::uint64_t> keys;
      keys.reserve(key_index.size());
      for (std::uint32_t p : key_index) {
        auto word = [&](std::uint64_t i) { return i < packed.size() ? packed[i] : 0; };
        const unsigned off = 2 * (p % 32);
        std::uint64_t v = word(p / 32) << off;
        if (off > 64 - k2) v |= word(p / 32 + 1) >> (64 - off);
        keys.push_back(v >> (64 - k2));
      }
      put_all(keys);
    } else {
      put_all(key_index);
    }
    put_all(value_index);
  }
  if (!w || std::fflush(out.f) != 0) {
    int e = errno;
    std::remove(tmp.c_str());
    return io_failure(e);
  }
  std::fclose(out.f);
  out.f = nullptr;
  converted = true;
  return std::nullopt;
}

// The new map `temp`, which takes the place of `path`, must be one that every reader takes: a
// damaged old map (counts that fit the file but not each other, keys out of their buckets) is
// refused by name, and the old files stay. Its arrays are checked before the switch (readers wait
// for a switch: it holds no whole load of a map), the files beside it once it is in place.
std::optional<Failure> refused_map(const std::string& path, const base::Error& e) {
  return named_failure("DB is not of version 0.14\n", path, e.what());
}

std::optional<Failure> check_converted_arrays(const std::string& path, const std::string& temp) {
  try {
    auto f = open_with_mode(temp, "rb");
    const HashMapRefhits map = HashMapRefhits::read_from(f.get(), false, kWideAt, path);
    check_index_arrays(map, path);
  } catch (const base::Error& e) {
    return refused_map(path, e);
  }
  return std::nullopt;
}

// The same for the files beside `path`, the switch not finished: a refusal brings the old ones back.
std::optional<Failure> check_converted_beside(const std::string& path) {
  try {
    check_files_beside_index(path, read_index_header(path));
  } catch (const base::Error& e) {
    return refused_map(path, e);
  }
  return std::nullopt;
}

// True when the map at `path` is already in the current form: the current reader takes it whole.
// An old map read so finds its fields elsewhere and fails (its 32-bit counts read as parts of
// 64-bit ones ask for more than the file holds).
bool converted_already(const std::string& path) {
  try {
    auto f = open_with_mode(path, "rb");
    const HashMapRefhits map = HashMapRefhits::read_from(f.get(), false, kWideAt, path);
    check_index_arrays(map, path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int update_run(const std::vector<std::string>& words) {
  std::string t_db;
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    const std::string& w = words[i];
    const bool has_value = i + 1 < words.size();
    if (w == "-t_db") {
      if (has_value) t_db = words[i + 1];
    } else if (w == "-v") {
      if (!has_value) continue;
      const std::string& v = words[i + 1];
      char* end = nullptr;
      unsigned long x = v.empty() ? 0 : std::strtoul(v.c_str(), &end, 10);
      if (!v.empty() && (end != v.c_str() + v.size() || v.find('\0') != std::string::npos)) {
        std::fputs(" Invalid version specified.\n", stderr);
        return 1;
      }
      code = static_cast<std::uint32_t>(x);
    } else if (w == "-h") {
      std::fputs(kUpdateHelp, stdout);
      return 0;
    } else {
      std::fprintf(stderr, " Invalid option:\t%s\n Printing help message:\n%s", w.c_str(), kUpdateHelp);
      return 1;
    }
  }
  if (t_db.empty() || code == 0) {
    std::fputs("Insuffient amount of arguments handed!!!\n", stderr);
    return 0;
  }
  if (code != 1415) {
    std::fputs("Invalid version swifting specified.\nValid conversions:\n\t1415\t0.14 -> 0.15\n", stderr);
    return 2;
  }
  auto fail = [](const Failure& f) {
    std::fputs(f.message.c_str(), stderr);
    return f.status;
  };
  // Held from before the database is read to after its switch: another command writing it waits
  // (a switch it left killed is settled first), and no switch of its files runs while it is read.
  std::optional<DatabaseWriting> writing;
  std::optional<DatabaseReading> reading;
  try {
    writing.emplace(t_db, stderr);
    reading.emplace(std::vector<std::string>{t_db}, stderr);
  } catch (const ExitError& e) {
    return fail({e.what(), e.status()});
  }
  // Each is read and then rewritten in place, which a FIFO or a device cannot be; all are
  // refused before anything is changed. The old decontamination map only tells, by being there,
  // that its compressed map is converted too: it is looked at, never opened (a FIFO would wait).
  bool decon = false;
  try {
    for (const char* suffix : {".length.b", ".comp.b", ".decon.b"}) refuse_special_input(t_db + suffix);
    std::error_code ec;
    decon = std::filesystem::exists(t_db + ".decon.b", ec);
    if (decon) refuse_special_input(t_db + ".decon.comp.b");
    // The digest records it writes are new files beside the database's: none may be one of them.
    std::vector<std::filesystem::path> files, records;
    for (const char* suffix : {".comp.b", ".length.b", ".name", ".seq.b", ".decon.comp.b", ".decon.b"}) {
      files.emplace_back(t_db + suffix);
      if (std::string_view(suffix) != ".decon.b") records.emplace_back(digest_record_of(t_db + suffix));
    }
    records.emplace_back(set_record_of(t_db));
    records.emplace_back(set_record_of(t_db, true));
    base::refuse_outputs_over_inputs(files, records);
    base::refuse_repeated_outputs(records);
    check_index_digests(database_files(t_db));
    if (decon) check_index_digests(database_files(t_db, true));
  } catch (const ExitError& e) {
    return fail({e.what(), e.status()});
  } catch (const base::Error& e) {
    return fail({std::string(e.what()) + "\n", 1});
  }
  // A database converted before is left as it is: converting it again would rotate its length
  // file once more and read its maps in the old layout, as damaged ones.
  for (const std::string& map :
       decon ? std::vector<std::string>{t_db, t_db + ".decon"} : std::vector<std::string>{t_db})
    if (converted_already(map + ".comp.b"))
      return fail({map + ".comp.b: already of version 0.15 (converted before); nothing changed\n", 1});
  // The converted files replace the old ones in one switch, so that a run that fails or is killed
  // never leaves a length file rearranged beside a map that is not (run again, it would be
  // rearranged a second time): the length file and the map together, or neither; the
  // decontamination map with them when it converted too.
  bool three = false, converted = false, staged_lengths = false;
  const long pid = ::getpid();
  std::vector<std::string> replaced;
  auto drop = [&] {
    for (const auto& s : replaced) std::remove(switch_temp(t_db + s, pid).c_str());
  };
  if (auto f = rotate_length_file(t_db, three, staged_lengths)) return fail(*f);
  if (staged_lengths) replaced.push_back(".length.b");
  if (auto f = convert_hash_map(t_db, three, converted)) {
    drop();
    return fail(*f);
  }
  const bool main_converted = converted;
  if (main_converted) replaced.push_back(".comp.b");
  std::optional<Failure> decon_failure;
  std::vector<std::string> removed;
  if (decon) {
    decon_failure = convert_hash_map(t_db + ".decon", three, converted, true);
    if (!decon_failure && converted && main_converted) {
      replaced.push_back(".decon.comp.b");
      removed.push_back(".decon.b");
    } else {
      if (!decon_failure && converted) std::remove(switch_temp(t_db + ".decon.comp.b", pid).c_str());
      std::remove((t_db + ".decon.b").c_str());
    }
  }
  reading.reset();
  if (!main_converted) {
    drop();
  } else {
    for (const auto& s : replaced)
      if (s.ends_with(".comp.b"))
        if (auto f = check_converted_arrays(t_db + s, switch_temp(t_db + s, pid))) {
          drop();
          return fail(*f);
        }
    // The converted database is recorded whole: a digest of each of its files (of the new one
    // where the switch replaces it), switched with them.
    try {
      std::vector<std::string> suffixes, sources;
      for (const char* s : {".comp.b", ".length.b", ".name", ".seq.b", ".decon.comp.b"}) {
        const bool staged = std::find(replaced.begin(), replaced.end(), s) != replaced.end();
        std::error_code ec;
        if (!staged && (std::string_view(s) == ".decon.comp.b" || !std::filesystem::is_regular_file(t_db + s, ec)))
          continue;
        suffixes.push_back(s);
        sources.push_back(staged ? switch_temp(t_db + s, pid) : t_db + s);
      }
      const std::vector<std::string> records = stage_digests(t_db, suffixes, sources);
      replaced.insert(replaced.begin(), records.begin(), records.end());
      // The records of the whole set last, made from the files of the converted database (of its
      // decontaminated form too, when its map was converted with it).
      replaced.push_back(stage_set_record(t_db, suffixes, sources));
      if (std::find(suffixes.begin(), suffixes.end(), ".decon.comp.b") != suffixes.end())
        replaced.push_back(stage_set_record(t_db, suffixes, sources, true));
    } catch (const base::Error& e) {
      drop();
      return fail({std::string(e.what()) + "\n", 1});
    }
    try {
      DatabaseSwitch files(t_db, replaced, removed);
      files.put_in_place();
      for (const auto& s : replaced)
        if (s.ends_with(".comp.b"))
          if (auto f = check_converted_beside(t_db + s)) return fail(*f);
      files.finish();
    } catch (const ExitError& e) {
      return fail({e.what(), e.status()});
    } catch (const base::Error& e) {
      return fail({std::string(e.what()) + "\n", 1});
    }
  }
  if (decon_failure) return fail(*decon_failure);
  if (!main_converted || (decon && !converted)) {
    std::fputs("Conversion error.\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace orvan::refhits
