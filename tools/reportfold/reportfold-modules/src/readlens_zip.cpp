// The data text inside a zipped read-quality report. A file of its own, so the fuzz build can take
// it without the module API.

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <variant>

#include "orvan/base/utf8.hpp"
#include "reportfold/modules/readlens.hpp"

namespace orvan::reportfold::modules {

// Returns the text as alternative 0 or an error message as alternative 1. Both alternatives are
// std::string, so in_place_index is what tells them apart and callers must test index().
std::variant<std::string, std::string> readlens_data_from_zip(const std::string& path, std::uint64_t limit) {
  const auto too_large = [&] {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>,
        "the data text inflates beyond the log size limit of " + std::to_string(limit) + " bytes");
  };
  // The deleter frees the archive on the early returns as well as at the end.
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK)
    return std::variant<std::string, std::string>(std::in_place_index<1>, archive_error_string(a.get()) ?: "not a zip");
  archive_entry* entry = nullptr;
  while (true) {
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still leaves a usable entry, so only harder failures stop the search.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    archive_error_string(a.get()) ?: "unreadable entry");
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    // The slash keeps longer names out: "run1/readlens_data.txt" matches, "old_readlens_data.txt"
    // does not. The first match decides the result, as no path below continues the loop.
    if (name != "readlens_data.txt" && !name.ends_with("/readlens_data.txt")) continue;
    // Refuses an honest oversized entry before inflating it. The test for > 0 keeps a negative
    // size from turning huge in the unsigned cast.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > limit)
      return too_large();
    std::string body;
    char buffer[65536];
    la_ssize_t got = 0;
    // The stated size may lie: the bytes inflated are counted too.
    while ((got = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
      // Tested before the append, so body never grows past limit; exactly limit bytes still pass.
      if (body.size() + static_cast<std::size_t>(got) > limit) return too_large();
      body.append(buffer, static_cast<std::size_t>(got));
    }
    // The read loop ends on 0 at the end of the entry and on a negative value for an error, which
    // drops the partial text.
    if (got < 0)
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    archive_error_string(a.get()) ?: "unreadable entry");
    if (!orvan::base::utf8::is_valid(body))
      return std::variant<std::string, std::string>(std::in_place_index<1>, "the data text is not UTF-8");
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(body));
  }
  return std::variant<std::string, std::string>(std::in_place_index<1>, "no readlens_data.txt inside");
}

}  // namespace orvan::reportfold::modules
