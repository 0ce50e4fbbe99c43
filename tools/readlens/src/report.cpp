// The report files of one input. Every file is built whole in memory and written in one go.
#include "orvan/readlens/report.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "icons.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "page.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;
using base::Error;

// Turns the finished modules into three texts (page, data and summary) and writes them both as
// loose files and inside a zip archive. build_report asks each module for its status and lets it
// append to a shared archive object; generate then sends every file through one OutputSet, whose
// commit comes last. The zip is built in memory by libarchive and its time fields are patched
// before a single write, so the bytes must be complete before set_member_times runs.
std::string_view status_word(ModuleStatus s) {
  switch (s) {
    case ModuleStatus::pass:
      return "pass";
    case ModuleStatus::warn:
      return "warn";
    case ModuleStatus::fail:
      return "fail";
  }
  return "pass";
}

std::string_view status_summary_word(ModuleStatus s) {
  switch (s) {
    case ModuleStatus::pass:
      return "PASS";
    case ModuleStatus::warn:
      return "WARN";
    case ModuleStatus::fail:
      return "FAIL";
  }
  // Reached only for a value outside the three cases, since each case returns.
  return "PASS";
}

// Each module's data goes between a ">>name" line and ">>END_MODULE", so make_report must be
// called between the two appends.
ReportTexts build_report(std::string_view file_name, const ModuleList& modules) {
  HtmlReportArchive report;
  report.html.reserve(64 * 1024);
  report.data.reserve(32 * 1024);
  report.file_name = file_name;
  report.data += "##ReadLens\t";
  report.data += kReportVersion;
  report.data += '\n';
  std::string sections;
  // The index also counts skipped modules. The entries below use the same numbering, which keeps
  // summary links and section anchors in step.
  for (std::size_t index = 0; index < modules.size(); ++index) {
    const auto& m = modules[index];
    if (m->ignore_in_report()) continue;
    const ModuleStatus st = m->status();
    report.data += ">>";
    report.data += m->name();
    report.data += '\t';
    report.data += status_word(st);
    report.data += '\n';
    report.summary += status_summary_word(st);
    report.summary += '\t';
    report.summary += m->name();
    report.summary += '\t';
    report.summary += file_name;
    report.summary += '\n';
    // Modules append to one growing string, so the part after this mark is the current module's
    // fragment. If the length goes from 900 to 1500, the last 600 bytes are its section;
    // module_section copies them before the string grows again.
    const std::size_t mark = report.html.size();
    m->make_report(report);
    sections += module_section(index, m->name(), st, std::string_view(report.html).substr(mark));
    report.data += ">>END_MODULE\n";
  }
  ReportTexts out;
  std::vector<PageEntry> entries;  // the page reads each status again, as the summary is built
  for (std::size_t index = 0; index < modules.size(); ++index)
    if (!modules[index]->ignore_in_report())
      entries.push_back({index, std::string(modules[index]->name()), modules[index]->status()});
  out.html = build_page(file_name, entries, sections);
  out.data = std::move(report.data);
  out.summary = std::move(report.summary);
  return out;
}

namespace {

// The error is caught by reference and rethrown with a bare throw, so the added context travels
// with the same object.
void write_whole(base::OutputSet& set, const fs::path& path, std::string_view bytes, bool add_context) {
  try {
    set.write(path, bytes);
  } catch (Error& e) {
    if (add_context) e.context("Failed to write " + path.string());
    throw;
  }
}

// Lets success and warnings pass and throws on anything worse. libarchive may have no message, and
// a string built from a null pointer is undefined, hence the fallback text.
void check(struct archive* a, int rc) {
  if (rc < ARCHIVE_WARN) throw Error(archive_error_string(a) ? archive_error_string(a) : "zip writing failed");
}

// Zip numbers are little-endian and may sit at odd offsets, so they are put together byte by byte:
// 0x50 0x4b reads as 0x4b50. There is no bounds check here; callers must make sure the bytes
// exist.
std::uint16_t get16(const std::string& z, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(z[at]) | static_cast<unsigned char>(z[at + 1]) << 8);
}
std::uint32_t get32(const std::string& z, std::size_t at) {
  return static_cast<std::uint32_t>(get16(z, at)) | static_cast<std::uint32_t>(get16(z, at + 2)) << 16;
}
void put16(std::string& z, std::size_t at, std::uint16_t v) {
  z[at] = static_cast<char>(v & 0xff);
  z[at + 1] = static_cast<char>(v >> 8);
}

// The archive writer fills the members' date and time fields from the local time; they are set
// here from the time in UTC, in every local header and central directory entry. False when the
// archive is not laid out as expected.
bool set_member_times(std::string& z, std::uint16_t dos_time, std::uint16_t dos_date) {
  constexpr std::size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;
  // Expects the end record as the very last 22 bytes, with no archive comment after it. The size
  // test must come first, as the subtraction would wrap on a shorter string.
  if (z.size() < kEndSize || get32(z, z.size() - kEndSize) != 0x06054b50u) return false;
  const std::size_t end = z.size() - kEndSize;
  const std::size_t entries = get16(z, end + 10);
  // The end record holds the entry count at offset 10 and the start of the central directory at
  // offset 16.
  std::size_t at = get32(z, end + 16);
  for (std::size_t i = 0; i < entries; ++i) {
    if (at + kCentralSize > end || get32(z, at) != 0x02014b50u) return false;
    put16(z, at + 12, dos_time);
    put16(z, at + 14, dos_date);
    // Each central entry points to its local header, where time and date sit two bytes earlier
    // than in the central entry: 10 and 12 instead of 12 and 14.
    const std::size_t local = get32(z, at + 42);
    if (local + kLocalSize > z.size() || get32(z, local) != 0x04034b50u) return false;
    put16(z, local + 10, dos_time);
    put16(z, local + 12, dos_date);
    // The name, extra field and comment follow the fixed part, with their lengths at 28, 30 and
    // 32. A 20-byte name and 24 extra bytes put the next entry 90 bytes on.
    at += kCentralSize + get16(z, at + 28) + get16(z, at + 30) + get16(z, at + 32);
  }
  return true;
}

// Write callback for libarchive: out is the string given to archive_write_open2, and returning the
// full length reports that everything was taken.
la_ssize_t append_bytes(struct archive*, void* out, const void* buffer, size_t length) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

void write_zip(base::OutputSet& set, const std::string& folder_name, const fs::path& zip_path,
               const ReportTexts& texts) {
  int fd = -1;
  try {
    fd = set.open(zip_path);
  } catch (Error& e) {
    throw std::move(e).context("Failed to create ZIP: " + zip_path.string());
  }
  // The archive is built in memory (its date fields are set afterwards) and written into the
  // set's descriptor (a temporary renamed at commit) in one write; the set closes it.
  std::string zip;
  zip.reserve(texts.html.size() / 2 + 16 * 1024);
  struct archive* a = archive_write_new();
  // Frees the archive on every way out. It is declared after zip and so destroyed before it, which
  // keeps the string alive for anything the callback still appends while freeing.
  struct Closer {
    struct archive* a;
    ~Closer() { archive_write_free(a); }
  } closer{a};
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=deflate,zip:compression-level=6");
  // Turns off padding of the last block; set_member_times needs the end record at the very end.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open2(a, &zip, nullptr, append_bytes, nullptr, nullptr) != ARCHIVE_OK)
    throw Error(archive_error_string(a) ? archive_error_string(a) : "zip writing failed")
        .context("Failed to create ZIP: " + zip_path.string());
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::uint16_t dos_time = 0, dos_date = (1 << 5) | 1;  // 1980-01-01 00:00:00
  // The zip date stores the year in seven bits counted from 1980, so it ends at 2107. Outside that
  // range both the fields and now fall back to the start of 1980.
  if (utc.tm_year + 1900 < 1980 || utc.tm_year + 1900 > 2107) {
    now = 315532800;
  } else {
    // Seconds are stored in steps of two to fit five bits: 13:45:31 becomes 13 << 11 | 45 << 5 |
    // 15, which is 28079.
    dos_time = static_cast<std::uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2);
    // tm_mon counts from 0 and the zip month from 1.
    dos_date = static_cast<std::uint16_t>((utc.tm_year + 1900 - 1980) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday);
  }
  // The contents are views into texts and the icons, which must stay alive until the loop has
  // written them.
  std::vector<std::pair<std::string, std::string_view>> members = {
      {folder_name + "/readlens_report.html", texts.html},
      {folder_name + "/readlens_data.txt", texts.data},
      {folder_name + "/summary.txt", texts.summary},
  };
  for (const auto& icon : icons())
    members.emplace_back(folder_name + "/Icons/" + std::string(icon.file_name), icon.bytes);
  for (const auto& [name, bytes] : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_mtime(e, now, 0);
    int rc = archive_write_header(a, e);
    // Freed before the check, because check may throw and the entry would leak.
    archive_entry_free(e);
    check(a, rc);
    if (archive_write_data(a, bytes.data(), bytes.size()) < 0) check(a, ARCHIVE_FATAL);
  }
  // Closing writes the central directory and end record, so it has to come before the times are
  // set.
  check(a, archive_write_close(a));
  if (!set_member_times(zip, dos_time, dos_date)) throw Error("zip writing failed: unexpected archive layout");
  if (const int err = base::write_all(fd, zip); err != 0) throw Error(std::strerror(err));
  set.close(fd);
}

}  // namespace

void generate(std::string_view file_name, const ModuleList& modules, const fs::path& folder) {
  // All modules are rendered before any output is opened, so an exception in one of them leaves
  // the disk untouched.
  const ReportTexts texts = build_report(file_name, modules);
  fs::path parent = folder.parent_path();
  // A bare folder name has no parent part; its sibling files then go to the current directory.
  if (parent.empty()) parent = ".";
  std::string folder_name = folder.filename().string();
  // A path ending in a slash has an empty last part, and archive member names need valid text. In
  // both cases the fixed name "readlens" is used and the zip is named after the input.
  const bool name_ok = !folder_name.empty() && base::utf8::is_valid(folder_name);
  std::string base_name = name_ok ? folder_name : std::string(file_name);
  if (!name_ok) folder_name = "readlens";
  static constexpr std::string_view kSuffix = "_readlens";
  // Folder "a/sample_readlens" gives "a/sample_readlens.zip". Folder "out" with input "x.fq" lacks
  // the suffix, so the zip becomes "x.fq_readlens.zip" while the page beside it is "out.html".
  if (base_name.size() >= kSuffix.size() &&
      base_name.compare(base_name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    base_name.resize(base_name.size() - kSuffix.size());
  else
    base_name = std::string(file_name);

  // Every file goes under a temporary name and is renamed when the whole report is written, so
  // a failed or interrupted report leaves no half-written file under a final name.
  base::OutputSet set;
  write_whole(set, folder / "readlens_data.txt", texts.data, true);
  write_whole(set, folder / "summary.txt", texts.summary, true);
  write_whole(set, folder / "readlens_report.html", texts.html, true);
  write_whole(set, parent / (folder_name + ".html"), texts.html, true);
  const fs::path icon_dir = folder / "Icons";
  std::error_code ec;
  // A directory that already exists is not an error; ec is set only when creation fails.
  fs::create_directories(icon_dir, ec);
  if (ec) throw Error(ec.message());
  for (const auto& icon : icons()) write_whole(set, icon_dir / std::string(icon.file_name), icon.bytes, false);
  write_zip(set, folder_name, parent / (base_name + "_readlens.zip"), texts);
  set.commit();
}

}  // namespace orvan::readlens
