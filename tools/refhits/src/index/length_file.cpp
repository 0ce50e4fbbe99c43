#include "orvan/refhits/length_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include "orvan/base/stream.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

std::string template_name_absent(const std::string& prefix, std::uint64_t number) {
  return prefix + ".name : template " + std::to_string(number) + " absent";
}

std::vector<std::uint32_t> read_u32_array(std::FILE* f, std::uint64_t count) {
  std::vector<std::uint32_t> v;
  if (count == 0) return v;
  v.resize(count);
  read_exact(f, std::as_writable_bytes(std::span(v)));
  return v;
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> read_length_file(const std::string& prefix) {
  std::string path = prefix + ".length.b";
  auto f = open_with_mode(path, "rb");
  std::uint32_t count = read_u32(f.get());
  // Value 0 always exists; a count of 0 marks a damaged file.
  if (count == 0) throw base::Error(path + ": template count 0 in the length file");
  // The file holds the count's values, or three arrays of them in a sparse database; anything
  // else is a damaged count or a file cut or grown. A file too short for its count fails as the
  // read would, before the count's values are allocated (a damaged count asks for gigabytes).
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t plain = 4 + 4 * std::uint64_t{count}, sparse = 4 + 12 * std::uint64_t{count};
    if (size < plain) throw base::Error(kShortRead);
    if (size > plain && size != sparse)
      throw base::Error(path + ": " + std::to_string(size) + " bytes do not fit a count of " + std::to_string(count) +
                        " (" + std::to_string(plain) + " bytes, or " + std::to_string(sparse) + " when sparse)");
  }
  auto values = read_u32_array(f.get(), count);
  std::uint32_t kmerindex = values[0];
  values.erase(values.begin());
  return {kmerindex, std::move(values)};
}

void check_kmer_entry(const std::string& prefix, std::uint32_t kmerindex) {
  if (kmerindex == 0 || kmerindex > 32)
    throw base::Error(prefix + ".length.b: k-mer size " + std::to_string(kmerindex) + " is outside 1 to 32");
}

std::uint64_t packed_template_bytes(std::span<const std::uint32_t> lengths) {
  std::uint64_t words = 0;
  for (std::uint32_t len : lengths) words += len / 32 + 1;
  return 8 * words;
}

void check_packed_templates(const std::string& prefix, const std::vector<std::uint32_t>& lengths) {
  const std::string path = prefix + ".seq.b";
  struct stat st {};
  // A missing file is reported where it is opened, with the usual message.
  if (::stat(held_file(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::uint64_t need = packed_template_bytes(lengths);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size != need)
    throw base::Error(path + ": " + std::to_string(size) + " bytes, but the lengths of " + prefix + ".length.b need " +
                      std::to_string(need));
}

std::vector<std::string> read_template_names(std::FILE* f, const std::string& prefix, std::uint64_t templates) {
  const std::string path = prefix + ".name";
  std::string text;
  std::vector<char> chunk(1 << 16);
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;) text.append(chunk.data(), n);
  if (std::ferror(f)) throw base::Error(path + ": read failed");
  std::vector<std::string> names;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    names.emplace_back(text, at, end - at);
    at = end + 1;
  }
  const bool cut = !text.empty() && text.back() != '\n';
  if (names.size() < templates) throw base::Error(template_name_absent(prefix, names.size() + 1));
  if (names.size() > templates || cut)
    throw base::Error(path + ": " + std::to_string(names.size()) + " name lines" +
                      (cut ? " (the last without its line feed)" : "") + ", but the index holds " +
                      std::to_string(templates) + " templates");
  return names;
}

void check_template_names(const std::string& prefix, std::uint64_t templates) {
  base::check_input(prefix + ".name", base::InputReads::repeatedly);  // read again by the caller
  auto f = open_with_mode(prefix + ".name", "rb");
  read_template_names(f.get(), prefix, templates);
}

void check_database_files(const std::string& prefix, std::uint64_t db_size) {
  // Each file is looked at here and read again by the caller's work: a FIFO cannot serve both. A
  // missing sequence file is reported here too, before the caller writes anything.
  for (const char* suffix : {".length.b", ".seq.b", ".name"})
    base::check_input(prefix + suffix, base::InputReads::repeatedly);
  if (std::error_code ec; !std::filesystem::exists(held_file(prefix + ".seq.b"), ec))
    open_with_mode(prefix + ".seq.b", "rb");
  std::vector<std::uint32_t> lengths;
  try {
    lengths = read_length_file(prefix).second;
  } catch (base::Error& e) {
    if (is_short_read(e)) e.context(prefix + ".length.b: cut short");
    throw;
  }
  if (lengths.size() + 1 != db_size)
    throw base::Error(prefix + ".length.b: " + std::to_string(lengths.size()) + " template lengths, but " + prefix +
                      ".comp.b holds " + std::to_string(db_size == 0 ? 0 : db_size - 1) + " templates");
  check_packed_templates(prefix, lengths);
  check_template_names(prefix, lengths.size());
}

}  // namespace orvan::refhits
