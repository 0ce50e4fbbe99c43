/*
 * Picks and loads the hash table implementation from environment settings. choose_table follows
 * either a named profile or the separate cache variables, never both, and refuses bad combinations
 * before loading anything. The result is a plain, bounded, parallel or mapped table, in some cases
 * wrapped in a query cache that takes ownership of it. Refused settings and table load errors
 * leave as a Sortie. The environment comes in as a function, so callers can supply their own.
 */
#include "orvan/taxsorter/table_choice.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "orvan/base/utf8.hpp"
#include "orvan/taxsorter/files.hpp"
#include "orvan/taxsorter/query_cache.hpp"

namespace orvan::taxsorter {

// A variable that is set but empty yields an empty string, not nullopt, and so counts as set in
// choose_table.
Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

// Accepts decimal digits with at most one leading plus: "+42" gives 42, while "", "+", "-1" and "
// 5" give nothing. Overflow is refused too: for 18446744073709551616 the last step adds 6 to
// 18446744073709551610, one past the maximum.
std::optional<std::uint64_t> parse_u64(const std::string& text) {
  std::size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, static_cast<std::uint64_t>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

// Text that is not valid UTF-8 is treated like an unset variable.
std::optional<std::string> unicode_value(const Environment& env, const char* name) {
  auto v = env(name);
  if (v && !base::utf8::is_valid(*v)) return std::nullopt;
  return v;
}

namespace {

// 224 MiB, the query cache size of profiles A and B.
constexpr std::uint64_t kQueryCacheBytes = 234881024;

[[noreturn]] void refuse(const char* text) { throw Sortie(text, 2); }

// Translates only HashError, putting the prefix before its text; other exceptions pass through
// unchanged.
template <class F>
auto load_or_report(const char* prefix, F&& load) {
  try {
    return load();
  } catch (const HashError& e) {
    throw Sortie(std::string("\n") + prefix + e.what(), 2);
  }
}

// Missing and malformed text end in the same message.
std::uint64_t number_or(const std::optional<std::string>& text, const char* message) {
  const auto v = text ? parse_u64(*text) : std::nullopt;
  if (!v) refuse(message);
  return *v;
}

}  // namespace

ChosenTable choose_table(const std::string& database, const Environment& env, std::FILE* err,
                         const std::string& hash_file) {
  ChosenTable out;
  // Read raw rather than through unicode_value, so that a badly encoded profile is refused instead
  // of being taken as unset.
  const auto profile_raw = env("ORVAN_EXPERIMENT_PROFILE");
  // Only presence matters for these four flags; the values are parsed later, on the paths that use
  // them.
  const bool cache_set = env("ORVAN_EXPERIMENT_CACHE_BYTES").has_value();
  const bool query_set = env("ORVAN_EXPERIMENT_QUERY_CACHE_BYTES").has_value();
  const bool block_set = env("ORVAN_EXPERIMENT_BLOCK_BYTES").has_value();
  const bool readers_set = env("ORVAN_EXPERIMENT_IO_READERS").has_value();
  if (profile_raw) {
    if (!base::utf8::is_valid(*profile_raw)) refuse("invalid experimental profile encoding");
    if (cache_set || query_set || block_set || readers_set)
      refuse("profile cannot be combined with legacy cache variables");
  }
  if (readers_set && !query_set && !profile_raw) refuse("parallel readers require the experimental query cache");
  const std::string path = hash_file.empty() ? (std::filesystem::path(database) / "hash.tsd").string() : hash_file;

  if (profile_raw) {
    const std::string& profile = *profile_raw;
    if (profile == "A") {
      // The guard is set up before the table is loaded from the same path, and it is handed back
      // to the caller inside the result.
      try {
        out.guard.emplace(path);
      } catch (const std::system_error& e) {
        throw Sortie("\ntaxsorter: read guard : I/O error: " + e.code().message(), 2);
      }
    }
    // Printed before the name is checked, so an unknown profile is still echoed ahead of its
    // refusal.
    std::fprintf(err, "\n[ORVAN experimental profile] %s\n", profile.c_str());
    std::fflush(err);
    if (profile == "C") {
      out.table = load_or_report("taxsorter: checked mmap : ", [&] { return CheckedMmap::load(path); });
    } else if (profile == "B") {
      auto t = load_or_report("taxsorter: checked mmap : ", [&] { return CheckedMmap::load(path); });
      out.table =
          load_or_report("taxsorter: query cache : ", [&] { return QueryCache::over(std::move(t), kQueryCacheBytes); });
    } else if (profile == "A") {
      // Same argument order as the call at the end: 32 MiB for the hash, 4096-byte blocks, 4
      // readers. With the query cache that makes 256 MiB in total.
      auto t =
          load_or_report("taxsorter: parallel hash : ", [&] { return ParallelHash::load(path, 33554432, 4096, 4); });
      out.table =
          load_or_report("taxsorter: query cache : ", [&] { return QueryCache::over(std::move(t), kQueryCacheBytes); });
    } else {
      refuse("experimental profile must be A, B or C");
    }
    return out;
  }

  // Without a total budget the whole table is loaded plainly, and a block size on its own has no
  // effect.
  if (!cache_set) {
    if (query_set) refuse("query cache needs an explicit total cache budget");
    out.table = load_or_report("taxsorter: hash.tsd : ",
                               [&] { return std::make_unique<CompactHashTable>(CompactHashTable::load(path)); });
    return out;
  }
  const std::uint64_t cache =
      number_or(unicode_value(env, "ORVAN_EXPERIMENT_CACHE_BYTES"), "invalid experimental cache budget");
  // Unset or badly encoded text falls back to 65536, but text that is present and not a number,
  // even an empty one, is refused.
  auto block_text = unicode_value(env, "ORVAN_EXPERIMENT_BLOCK_BYTES");
  const std::uint64_t block =
      number_or(block_text ? block_text : std::string("65536"), "invalid experimental cache block size");
  if (!query_set) {
    out.table = load_or_report("taxsorter: hash.tsd : ", [&] { return BoundedHash::load(path, cache, block); });
    return out;
  }
  const std::uint64_t query =
      number_or(unicode_value(env, "ORVAN_EXPERIMENT_QUERY_CACHE_BYTES"), "invalid experimental query-cache budget");
  // Keeps the unsigned cache - query below from wrapping. The query cache is carved out of the
  // total: a budget of 1000 with 300 for queries leaves 700 for the hash.
  if (query > cache) refuse("query-cache budget exceeds total cache budget");
  if (!readers_set) {
    auto t = load_or_report("taxsorter: hash.tsd : ", [&] { return BoundedHash::load(path, cache - query, block); });
    out.table = load_or_report("taxsorter: query cache : ", [&] { return QueryCache::over(std::move(t), query); });
    return out;
  }
  const std::uint64_t readers =
      number_or(unicode_value(env, "ORVAN_EXPERIMENT_IO_READERS"), "invalid experimental reader count");
  auto t = load_or_report("taxsorter: parallel hash : ",
                          [&] { return ParallelHash::load(path, cache - query, block, readers); });
  out.table = load_or_report("taxsorter: query cache : ", [&] { return QueryCache::over(std::move(t), query); });
  return out;
}

// Returns an empty string unless the flag is exactly "1" and the table has statistics to give;
// otherwise one line ending in a newline.
std::string cache_stats_line(const HashLookup& table, const Environment& env) {
  const auto flag = env("ORVAN_EXPERIMENT_CACHE_STATS");
  if (!flag || *flag != "1") return {};
  std::optional<std::string> text;
  try {
    text = table.experiment_stats();
  } catch (const HashError& e) {
    throw Sortie(e.what(), 2);
  }
  if (!text) return {};
  return "[ORVAN experimental cache] " + *text + "\n";
}

}  // namespace orvan::taxsorter
