/*
 * Carries a search run from its arguments to its written report: it checks the arguments, reads
 * the queries while the database opens on another thread, hands the queries to a search callback
 * over a thread pool, and writes the results. Failures mostly travel as base::Error, with the path
 * or option concerned in the message. Before protein word tables are built, their memory need can
 * be compared with what the machine, the process limits and the control groups leave. Work done in
 * parallel is joined back in query order, which the warnings rely on to pair a result with its
 * query by index.
 */
#include "cli/run_common.hpp"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/errors.hpp"
#include "input/large_buffer.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/cli/memory_room.hpp"
#include "orvan/search/cli/sink.hpp"
#include "orvan/search/core/lookup_aa.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/core/worker_pool.hpp"
#include "orvan/search/db/alias.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search::cli::detail {

void check_common(const CommonArgs& args, std::string_view program) {
  if (!args.db) throw base::Error(fmt::format("Option --db requise pour {}", program));
  if (args.query == "-")
    throw base::Error("Lecture depuis stdin non supportée dans cette version (spécifier --query <fichier>)");
}

std::vector<std::filesystem::path> database_files(const std::string& name, bool protein) {
  namespace fs = std::filesystem;
  const fs::path base{name};
  // Without an alias, or with one that does not parse, the name itself stands as the single
  // volume.
  std::vector<fs::path> volumes{base};
  std::vector<fs::path> files;
  const fs::path alias_path = db::db_file(base, protein ? "pal" : "nal");
  std::error_code ec;
  if (fs::exists(alias_path, ec) && !ec) {
    files.push_back(alias_path);
    // An alias that does not read is reported when the database opens.
    if (auto alias = db::AliasDb::parse(alias_path)) volumes = alias->resolve_volumes();
  }
  for (const auto& volume : volumes) {
    for (const char* ext : {protein ? "pin" : "nin", protein ? "psq" : "nsq", protein ? "phr" : "nhr"}) {
      files.push_back(db::db_file(volume, ext));
      // The digest path is derived from the entry just pushed, so this line must directly follow
      // the push of its data file.
      files.push_back(db::db_file(files.back(), "sha256"));
    }
    files.push_back(db::db_file(db::db_file(volume, protein ? "pin" : "nin"), "set.sha256"));
  }
  return files;
}

void refuse_output_over_run_files(const CommonArgs& args, bool protein_db) {
  if (args.out == "-") return;
  std::vector<std::filesystem::path> read{args.query};
  if (args.db) {
    const auto files = database_files(*args.db, protein_db);
    read.insert(read.end(), files.begin(), files.end());
  }
  // One file at a time, so that the message names the file that would be lost.
  for (const auto& file : read) {
    try {
      // The inner error is dropped and replaced by one that names both the file read and the
      // destination.
      base::refuse_outputs_over_inputs({file}, {args.out});
    } catch (const base::Error&) {
      throw base::Error(fmt::format("le rapport remplacerait {}, lu par cette recherche : refusé", file.string()))
          .context("Impossible de créer : " + args.out);
    }
  }
}

namespace {

// Where a FASTA text is cut into about `pieces` pieces, each starting at a record's '>' and
// holding at least two bytes; the first cut is 0 and the last the text's size.
std::vector<std::size_t> record_cuts(std::string_view text, std::size_t pieces) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    // The search starts at the even share of the text or at the last cut, whichever is further, so
    // cuts strictly increase and a record longer than a share just yields fewer pieces. For
    // ">a\nACGT\n>b\nG\n" (13 bytes) in 2 pieces, the search starts at 6, finds the newline at 7
    // and cuts at 8, giving {0, 8, 13}.
    const std::size_t nl = text.find("\n>", std::max(cuts.back(), k * text.size() / pieces));
    if (nl == std::string_view::npos || nl + 3 > text.size()) break;
    cuts.push_back(nl + 1);
  }
  cuts.push_back(text.size());
  return cuts;
}

}  // namespace

// Takes one of three roads: a single worker lets the reader open the path itself, several workers
// load the text first and parse it whole when it is small or does not start with '>', and a larger
// text is cut at record starts and parsed in pieces.
std::vector<input::Sequence> read_queries(const std::string& path, std::size_t threads) {
  const auto fail = [&](const input::InputError& e) {
    return to_error(e).context("Impossible de lire le fichier requête : " + path);
  };
  const std::size_t workers = fils_effectifs(threads);
  // The records of a large FASTA text are copied out by several workers, each from a record
  // start on: the records of one pass, sooner (their fresh pages cost more than the copy).
  // A large plain file is read by the same workers, each into its own pages.
  constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
  search::detail::LargeBuffer buffer;
  std::optional<base::ThreadPool> pool;
  if (workers > 1) {
    pool.emplace(static_cast<int>(workers));
    // Whatever the loading throws is turned into an InputError, so that it reaches the caller with
    // the same query-file context as a parse error.
    try {
      auto side_by_side = search::detail::read_plain_file_side_by_side(path, *pool);
      buffer = side_by_side ? std::move(*side_by_side) : search::detail::read_large_text(path);
    } catch (const std::exception& e) {
      throw fail(input::InputError{fmt::format("I/O error: {}", e.what())});
    }
  }
  const std::string_view text = buffer.view();
  // The size test comes before front(), which must not be called on an empty view. With one worker
  // the buffer was never filled, so the path is read instead of the text.
  if (workers < 2 || text.size() < 4 * kPieceBytes || text.front() != '>') {
    auto r = workers > 1 ? input::read_fasta_text(text) : input::read_fasta(path);
    if (!r) throw fail(r.error());
    return std::move(r).value();
  }
  // At most four pieces per worker evens out the load, and no more pieces than the text has 64 KiB
  // shares: 1 MiB with 8 workers asks for min(32, 16) = 16.
  const std::vector<std::size_t> cuts = record_cuts(text, std::min(4 * workers, text.size() / kPieceBytes));
  std::vector<std::vector<input::Sequence>> parts(cuts.size() - 1);
  // Each task writes only the slots of its own index in `parts` and `failed`, so the workers need
  // no lock.
  std::vector<std::optional<input::InputError>> failed(parts.size());
  pool->parallel_for(parts.size(), [&](std::size_t i) {
    auto r = input::read_fasta_text(text.substr(cuts[i], cuts[i + 1] - cuts[i]));
    if (r) {
      parts[i] = std::move(r).value();
    } else {
      failed[i] = r.error();
    }
  });
  // A piece that fails (a binary byte in a sequence line) counts its records and lines from its
  // own start: the whole text is read again for the refusal's place in the file.
  for (const auto& f : failed) {
    if (!f) continue;
    parts.clear();  // the records read so far are not held beside the second reading
    auto whole = input::read_fasta_text(text);
    // The piece's own error serves only if the second reading succeeds.
    throw fail(whole ? *f : whole.error());
  }
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size();
  std::vector<input::Sequence> records;
  records.reserve(total);
  // Pieces are joined by index, not by order of completion, which restores the order of the file.
  for (auto& p : parts)
    for (auto& rec : p) records.push_back(std::move(rec));
  return records;
}

void warn_no_query(std::string_view program, const std::string& path) {
  const std::string line = fmt::format("{}: avertissement : aucune séquence dans {}\n", program, path);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void warn_not_scored(std::string_view program, const std::vector<LsearchHSPResults>& results,
                     const std::vector<input::Sequence>& queries) {
  std::string lines;
  // Stops at the shorter of the two lists; pairing is by position alone, so results must be in
  // query order.
  for (std::size_t i = 0; i < results.size() && i < queries.size(); ++i)
    if (results[i].not_scored)
      lines += fmt::format(
          "{}: avertissement : la requête {} n'a aucun résidu qui puisse compter ({}) : aucun "
          "résultat pour elle\n",
          program, queries[i].id, *results[i].not_scored);
  if (!lines.empty()) std::fwrite(lines.data(), 1, lines.size(), stderr);
}

void refuse_empty_queries(const std::vector<input::Sequence>& queries, const std::string& path) {
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (!queries[i].seq.empty()) continue;
    // Records are numbered from 1 in the message: the query at index 2 is "record 3".
    std::string what = "record " + std::to_string(i + 1);
    if (!queries[i].id.empty()) what += " (" + queries[i].id + ")";
    what += ": no sequence";
    throw base::Error(what).context("Impossible de lire le fichier requête : " + path);
  }
}

db::MultiVolDb open_database(const std::string& name, bool protein) {
  auto r = db::MultiVolDb::open(name, protein);
  if (!r) throw to_error(r.error()).context("Impossible d'ouvrir la base de données : " + name);
  return std::move(r).value();
}

// check_common must come first, since it guarantees that args.db is set for the dereferences
// below, and the output check must precede any reading of queries or database. When there are no
// queries the function returns without calling get(), so a database error is then dropped, though
// the future's destructor still waits for the thread.
std::optional<RunInputs> open_run(CommonArgs& args, std::string_view program, std::string_view target, bool protein_db,
                                  std::string_view query_words, bool with_subjects) {
  check_common(args, program);
  refuse_output_over_run_files(args, protein_db);
  // The database needs nothing of the queries: it opens (and its subject list is read) on a
  // thread of its own while the query file is read. A failure of the query file is still the
  // one reported; the database's is reported only once the queries are read.
  // Declared before the future, whose destructor waits for the thread that fills it.
  std::optional<SubjectList> subjects;
  std::future<db::MultiVolDb> database;
  // Records already in `args` leave nothing to read beside the opening, so no thread is started
  // and the database opens further down. The name is captured by copy, while `subjects` is filled
  // by reference.
  if (!args.query_records)
    database = std::async(std::launch::async, [name = *args.db, protein_db, with_subjects, &subjects] {
      db::MultiVolDb opened = open_database(name, protein_db);
      if (with_subjects) subjects = load_subject_list(opened, protein_db);
      return opened;
    });
  std::optional<std::vector<input::Sequence>> records = std::move(args.query_records);
  // A moved-from optional still counts as set, so it is reset explicitly; otherwise a second call
  // with the same `args` would take the emptied list for its queries.
  args.query_records.reset();
  if (!records && args.read_query_records) records = args.read_query_records();
  RunInputs in{*args.db, records ? std::move(*records) : read_queries(args.query, args.num_threads), {}, std::nullopt};
  records.reset();
  if (in.queries.empty()) {
    warn_no_query(program, args.query);
    return std::nullopt;
  }
  log_info(target, fmt::format("{} : {} {} lues depuis {}", program, in.queries.size(), query_words, args.query));
  // get() rethrows what the thread threw, and it also makes the thread's writes to `subjects`
  // visible; the next line may read them only after it.
  in.database = database.valid() ? database.get() : open_database(in.db_name, protein_db);
  // An unset list means the database was opened just above on this thread, and the list is loaded
  // now.
  if (with_subjects) in.subjects = subjects ? std::move(subjects) : load_subject_list(in.database, protein_db);
  log_info(target,
           fmt::format("{} : DB {} — {} volumes, {} séquences, {} {}", program, in.db_name, in.database.num_volumes(),
                       in.database.total_seqs, in.database.total_length, protein_db ? "résidus" : "bases"));
  return in;
}

SubjectList load_subject_list(const db::MultiVolDb& database, bool protein) {
  SubjectList subjects;
  // total_seqs is an upper bound here, since sequences that cannot be read are skipped.
  subjects.reserve(database.total_seqs);
  for (std::size_t v = 0; v < database.volumes.size(); ++v) {
    const db::SeqDbVol& vol = database.volumes[v];
    for (std::uint32_t local = 0; local < vol.num_seqs; ++local) {
      auto seq = protein ? db::get_prot_seq(vol, local) : db::get_nucl_seq(vol, local);
      if (!seq) continue;
      // The id is the volume's offset plus the local index, so a skipped sequence leaves a gap and
      // an entry's position in the list is not its id. With an offset of 100, local index 3
      // becomes id 103. The residues are copied into storage that the list owns.
      subjects.emplace_back(database.oid_offsets[v] + local,
                            std::make_shared<const std::vector<std::uint8_t>>(seq->begin(), seq->end()));
    }
  }
  return subjects;
}

void apply_common_options(LsearchOptions& options, const CommonArgs& args) {
  options.evalue = args.evalue;
  options.hitlist_size = args.max_target_seqs;
  options.qcov_hsp_perc = args.qcov_hsp_perc;
  // Values not given leave what `options` already holds, so the caller must set its defaults
  // before this call.
  if (args.gap_open) options.gap_open = *args.gap_open;
  if (args.gap_extend) options.gap_extend = *args.gap_extend;
  if (args.word_size) options.word_size = *args.word_size;
}

}  // namespace orvan::search::cli::detail

namespace orvan::search::cli {

namespace {

// The first number of a file of a control group ("max" and anything else not a number: none).
std::optional<std::uint64_t> number_in(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  // The digits-only test also keeps out a sign, which strtoull would accept: "-1" would come back
  // as the largest number.
  if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one. A number too large for 64 bits is capped at the maximum.
  errno = 0;
  const unsigned long long v = std::strtoull(word.c_str(), nullptr, 10);
  if (errno == ERANGE) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(v);
}

// The page cache a group holds that the kernel may take back: its file pages but those of shared
// memory and tmpfs, which only swap frees (memory.stat's "file" and "shmem", or the older
// hierarchy's totals over the group and its children, "total_cache" and "total_shmem").
std::uint64_t reclaimable_cache(const std::filesystem::path& stat, bool unified) {
  std::ifstream in(stat);
  std::string key;
  std::uint64_t value = 0, cache = 0, shmem = 0;
  // Reads name and number pairs until one does not parse; a file that cannot be opened leaves both
  // counts at 0, so nothing is treated as reclaimable.
  while (in >> key >> value) {
    if (key == (unified ? "file" : "total_cache")) cache = value;
    if (key == (unified ? "shmem" : "total_shmem")) shmem = value;
  }
  return cache > shmem ? cache - shmem : 0;
}

// A field of mountinfo as the kernel writes it: a space, tab, newline or backslash as an octal escape.
std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    // The length is tested before the digits are read, so a backslash near the end is kept as it
    // is. "\040" gives 0*64 + 4*8 + 0 = 32, a space.
    if (field[i] == '\\' && field.size() - i >= 4 && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    // The last word has no space after it; npos is then cut down to the line's length, and the
    // next start lies past the end, which stops the loop.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Compares whole items, so "memory" is found in "cpu,memory" but not in "memory2". An empty list
// holds nothing.
bool lists(std::string_view commas, std::string_view name) {
  while (!commas.empty()) {
    const std::size_t end = std::min(commas.find(','), commas.size());
    if (commas.substr(0, end) == name) return true;
    commas.remove_prefix(std::min(end + 1, commas.size()));
  }
  return false;
}

}  // namespace

// Finds the process's group paths first, then looks for the mounts where those groups are visible,
// and keeps the smallest room seen. The result is empty when no numeric limit was found, which
// differs from 0, a limit already used up.
std::optional<std::uint64_t> cgroup_memory_left(const std::filesystem::path& proc_self,
                                                const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  // The process's group in each hierarchy that holds memory: the unified one ("0::<path>") and
  // the older one's memory controller ("<n>:...,memory,...:<path>").
  std::optional<std::string> unified_path, memory_path;
  {
    std::ifstream in(proc_self / "cgroup");
    std::string line;
    while (std::getline(in, line)) {
      // Only the first two colons separate fields; whatever follows belongs to the path, further
      // colons included.
      const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
      if (line.compare(0, a, "0") == 0 && controllers.empty()) unified_path = path;
      if (lists(controllers, "memory")) memory_path = path;
    }
  }
  std::optional<std::uint64_t> left;
  const auto walk = [&](const fs::path& mount, const std::string& mount_root, std::string path, bool unified) {
    // A group below the mount's own root (a container's namespace) is named from that root.
    if (mount_root != "/" && path.starts_with(mount_root)) path.erase(0, mount_root.size());
    fs::path group = mount;
    for (const fs::path& part : fs::path(path).relative_path()) group /= part;
    // Climbs from the group to the mount point, because a parent's limit also binds the groups
    // below it: a group without a limit may sit in one that has little room left.
    for (;;) {
      const auto limit = number_in(group / (unified ? "memory.max" : "memory.limit_in_bytes"));
      if (limit) {
        const std::uint64_t held =
            number_in(group / (unified ? "memory.current" : "memory.usage_in_bytes")).value_or(0);
        const std::uint64_t cache = reclaimable_cache(group / "memory.stat", unified);
        // Reclaimable cache does not count as used: with a limit of 8 GiB, 5 GiB held and 2 GiB of
        // that cache, 3 GiB are used and 5 GiB remain. Both subtractions stop at 0, since unsigned
        // values would wrap to a huge room.
        const std::uint64_t used = held > cache ? held - cache : 0;
        const std::uint64_t room = *limit > used ? *limit - used : 0;
        left = std::min(left.value_or(room), room);
      }
      if (group == mount || !group.has_relative_path() || group.parent_path() == group) break;
      const fs::path up = group.parent_path();
      // A second stop beside the equality test: should the spelling of the two paths differ, the
      // climb still ends before a path shorter than the mount's.
      if (up.native().size() < mount.native().size()) break;
      group = up;
    }
  };
  std::ifstream mounts(proc_self / "mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    const std::vector<std::string> w = words_of(line);
    // id parent device root mount-point options [optional fields] - type source super-options
    const auto dash = std::find(w.begin(), w.end(), "-");
    // Optional fields vary in number, so the type and super-options are located from the dash;
    // three words must follow it for dash[3] to exist.
    if (w.size() < 5 || dash == w.end() || w.end() - dash < 4) continue;
    const std::string& type = dash[1];
    // relative_path() drops the leading slash, without which joining an absolute path would
    // discard `root`: "/sys/fs/cgroup" under "/tmp/x" becomes "/tmp/x/sys/fs/cgroup".
    const fs::path mount = root / fs::path(unescaped(w[4])).relative_path();
    const std::string mount_root = unescaped(w[3]);
    if (type == "cgroup2" && unified_path) walk(mount, mount_root, *unified_path, true);
    // In the older hierarchy each mount names its controllers in the super-options, so mounts
    // without "memory" are passed over.
    if (type == "cgroup" && memory_path && lists(dash[3], "memory")) walk(mount, mount_root, *memory_path, false);
  }
  return left;
}

// Starts from the machine's whole physical memory, not from what is free, and lowers it by each
// limit that applies. If sysconf gives no answer the start stays at the 64-bit maximum, which then
// means no known bound.
std::uint64_t memory_left(const std::filesystem::path& proc_self, const std::filesystem::path& root) {
  std::uint64_t left = ~std::uint64_t{0};
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) left = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  // What the process holds now, in bytes, of a /proc/self/status field ("VmSize", "VmData").
  const auto held = [](std::string_view field) {
    // This path is fixed and does not follow `proc_self`, just as getrlimit answers for the
    // running process. The figures are in kB, hence the factor 1024; a field not found counts as
    // 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
        return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
    return 0ull;
  };
  const auto limit = [&](int resource, std::string_view field) {
    struct rlimit lim {};
    if (::getrlimit(resource, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return;
    const std::uint64_t used = held(field);
    // A process already over its limit has 0 left, not a wrapped difference.
    left = std::min<std::uint64_t>(left, lim.rlim_cur > used ? lim.rlim_cur - used : 0);
  };
  limit(RLIMIT_AS, "VmSize");
  limit(RLIMIT_DATA, "VmData");
  if (const auto room = cgroup_memory_left(proc_self, root)) left = std::min(left, *room);
  return left;
}

}  // namespace orvan::search::cli

namespace orvan::search::cli::detail {

namespace {

std::string gib(std::uint64_t bytes) {
  return fmt::format("{:.1f} Gio", static_cast<double>(bytes) / static_cast<double>(std::uint64_t{1} << 30));
}

}  // namespace

void refuse_word_size_over_memory(std::string_view program, const LsearchOptions& options, base::ThreadPool& pool,
                                  const TableQueries& queries) {
  refuse_word_size_over_memory(program, options, static_cast<std::size_t>(pool.threads()), queries, memory_left(),
                               &pool);
}

// Estimates in rising order of cost and stops as soon as the answer is settled. If the word size
// asked for does not fit, smaller ones are tried to name one that does.
void refuse_word_size_over_memory(std::string_view program, const LsearchOptions& options, std::size_t at_once,
                                  const TableQueries& queries, std::uint64_t left, base::ThreadPool* pool) {
  // The tables build with a word of at least one residue.
  const auto ws = static_cast<std::uint64_t>(std::max(options.word_size, 1));
  // No more tables stand side by side than there are queries: 16 threads and 3 queries give 3.
  // With no query one table is still assumed, so its cells are checked.
  const std::size_t n = std::max<std::size_t>(std::min(at_once, queries.count), 1);
  const std::int32_t threshold = trunc_i32(options.threshold);
  std::optional<ScoreMatrix> matrix;
  if (auto blk = ScoreBlk::new_lsearchp(options.matrix_name, options.gap_open, options.gap_extend); blk && blk->matrix)
    matrix = *blk->matrix;
  using Wide = unsigned __int128;
  const auto capped = [](Wide v) { return v > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(v); };
  // The n largest of the tables' needs for word size w, by the bound that costs nothing when it
  // is enough, else counted from the matrix.
  const auto tables = [&](std::uint64_t w, bool counted) {
    // The queries in as many runs as the pool has threads, each counted by a counter of its own.
    std::vector<std::uint64_t> needs(queries.count);
    const std::size_t runs = std::max<std::size_t>(
        1, std::min<std::size_t>(queries.count, pool != nullptr ? static_cast<std::size_t>(pool->threads()) : 1));
    // Run r takes the queries from count*r/runs up to count*(r+1)/runs, which covers each once: 10
    // queries in 4 runs split at 0, 2, 5, 7 and 10. The runs may execute at the same time, so
    // queries.residues must bear concurrent calls.
    const auto count_run = [&](std::size_t r) {
      AaBuildMemory memory(counted && matrix ? &*matrix : nullptr, w, threshold);
      for (std::size_t i = queries.count * r / runs; i < queries.count * (r + 1) / runs; ++i)
        needs[i] = memory.bytes(queries.residues(i));
    };
    if (pool != nullptr && runs > 1)
      pool->parallel_for(runs, count_run);
    else
      count_run(0);
    const std::size_t top = std::min(n, needs.size());
    // Only the `top` largest needs have to be in front, in no particular order, as they are just
    // summed; that is the worst set of tables that can be alive together.
    std::nth_element(needs.begin(), needs.begin() + static_cast<std::ptrdiff_t>(top), needs.end(), std::greater<>());
    Wide sum = 0;
    for (std::size_t i = 0; i < top; ++i) sum += needs[i];
    // A table's cells are made whatever its query.
    return std::max(capped(sum), capped(static_cast<Wide>(AaLookup::bytes_for(w)) * n));
  };
  // Three steps: the cells alone, which can refuse without looking at a query; then the bound made
  // without the matrix; then the count from the matrix, made only when the bound is over `left`.
  // Without a matrix the bound decides.
  const auto asked = [&](std::uint64_t w) {
    if (capped(static_cast<Wide>(AaLookup::bytes_for(w)) * n) > left)
      return capped(static_cast<Wide>(AaLookup::bytes_for(w)) * n);
    const std::uint64_t bound = tables(w, false);
    return bound <= left || !matrix ? bound : tables(w, true);
  };
  const std::uint64_t needed = asked(ws);
  if (needed <= left) return;
  // Tries 1, 2 and so on below the size asked for and stops at the first that does not fit, so
  // `fits` is the last of an unbroken series. It stays 0 when size 1 is too large or was the one
  // refused.
  std::uint64_t fits = 0;
  while (fits + 1 < ws && asked(fits + 1) <= left) ++fits;
  const std::string tables_text = n == 1 ? "la table des mots" : fmt::format("les {} tables des mots", n);
  throw base::Error(fmt::format(
      "{}: valeur illégale pour -word_size : {} ({} prendrai{} {}, plus que les {} de mémoire disponibles ; {})",
      program, options.word_size, tables_text, n == 1 ? "t" : "ent",
      needed == ~std::uint64_t{0} ? "plus de 16 Eio" : gib(needed), gib(left),
      fits == 0 ? "aucune taille de mot ne tient" : fmt::format("au plus {} ici", fits)));
}

void search_within_memory(std::string_view program, std::int32_t word_size, const std::function<void()>& search) {
  // Only a failed allocation is translated; other exceptions pass through unchanged.
  try {
    search();
  } catch (const std::bad_alloc&) {
    throw base::Error(fmt::format(
        "{}: mémoire insuffisante pour -word_size {} : une allocation de la recherche a échoué (ses tables "
        "de mots en demandaient plus que la mémoire laissée ; une taille de mot plus petite en demande moins)",
        program, word_size));
  }
}

std::optional<LsearchQueryInfo> single_query_info(LsearchProgram program, std::int32_t length) {
  auto info = LsearchQueryInfo::create(program, 1);
  if (!info) return std::nullopt;
  // Every context gets the same range: a query of 350 letters covers offset 0, length 350 in each,
  // and the shortest and longest lengths are equal.
  for (auto& c : info->contexts) {
    c.query_offset = 0;
    c.query_length = length;
  }
  info->min_length = info->max_length = length;
  return info;
}

std::vector<LsearchHSPResults> search_each_protein_query(base::ThreadPool& pool,
                                                         const std::vector<input::Sequence>& queries,
                                                         LsearchProgram program, const std::string& layout_error,
                                                         const ProteinQuerySearch& search) {
  auto results =
      run_per_query<std::string>(pool, queries.size(), [&](std::size_t i) -> Expected<LsearchHSPResults, std::string> {
        name_worker_thread();
        // The encoded query belongs to this task and is passed by reference, so `search` must not
        // keep it after returning. The layout takes its length from the encoded form.
        const std::vector<std::uint8_t> query = encode_prot_query(queries[i].seq);
        auto info = single_query_info(program, static_cast<std::int32_t>(query.size()));
        if (!info) return unexpected(layout_error);
        return search(query, *info);
      });
  if (!results) throw base::Error(results.error());
  return std::move(*results);
}

std::vector<LsearchHSPResults> search_protein_query_batches(base::ThreadPool& pool,
                                                            const std::vector<input::Sequence>& queries,
                                                            LsearchProgram program, const std::string& layout_error,
                                                            std::size_t batch_letters,
                                                            const ProteinBatchSearch& search) {
  // Batches of consecutive queries, so that each holds neighbouring work and the results
  // join back in query order.
  std::vector<std::size_t> bounds{0};
  std::size_t letters = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const std::size_t size = queries[i].seq.size();
    // The first condition keeps a batch from being closed while empty, so a query over the limit
    // gets its own batch. With a limit of 1000, lengths 400, 500, 300, 2000 and 50 give the bounds
    // {0, 2, 3, 4, 5}.
    if (i > bounds.back() && (letters + size > batch_letters || i - bounds.back() >= kMaxBatchQueries)) {
      bounds.push_back(i);
      letters = 0;
    }
    letters += size;
  }
  // Closes the last batch; with no queries the bounds are {0, 0}, one empty batch.
  bounds.push_back(queries.size());
  auto batches = map_in_order<std::vector<LsearchHSPResults>, std::string>(
      pool, bounds.size() - 1, 1, [&](std::size_t b) -> Expected<std::vector<LsearchHSPResults>, std::string> {
        name_worker_thread();
        std::vector<std::vector<std::uint8_t>> encoded;
        std::vector<LsearchQueryInfo> infos;
        // `encoded` and `infos` grow together, so the same index means the same query in both when
        // `search` receives them.
        for (std::size_t i = bounds[b]; i < bounds[b + 1]; ++i) {
          encoded.push_back(encode_prot_query(queries[i].seq));
          auto info = single_query_info(program, static_cast<std::int32_t>(encoded.back().size()));
          if (!info) return unexpected(layout_error);
          infos.push_back(std::move(*info));
        }
        std::vector<LsearchHSPResults> found;
        found.reserve(encoded.size());
        for (auto& r : search(encoded, infos)) {
          // One failed query fails its whole batch, and the results already collected for it are
          // dropped.
          if (!r) return unexpected(r.error());
          found.push_back(std::move(r).value());
        }
        return found;
      });
  if (!batches) throw base::Error(batches.error());
  std::vector<LsearchHSPResults> results;
  results.reserve(queries.size());
  // Batches hold consecutive queries, so joining them in batch order gives query order again.
  for (auto& batch : *batches)
    for (auto& r : batch) results.push_back(std::move(r));
  return results;
}

void write_report(const LsearchResults& report, const CommonArgs& args, base::ThreadPool* pool) {
  Destination dest(args.out, args.scratch_out);
  write_output(report, args.outfmt, dest.sink(), pool);
  // Reached only when the whole report has been written; if write_output throws, the destination
  // is never committed.
  dest.commit();
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool prelim_profile_requested() {
  const char* v = std::getenv("SEQENG_PRELIM_PROF");
  // The null test must come first, since the validation needs a string to read.
  return v != nullptr && base::utf8::is_valid(v);
}

}  // namespace orvan::search::cli::detail
