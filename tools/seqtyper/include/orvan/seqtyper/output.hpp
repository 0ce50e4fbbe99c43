// The result table writer, the JSON document and the FASTA text of novel alleles.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace orvan::base {
class OutputSet;
}

namespace orvan::seqtyper {

class Output {
 public:
  // Empty path: standard output. A file that cannot be created ends the process with the
  // system's error code (255 when it has none). A file is complete only after `commit`.
  static Output create(const std::string& path);
  static Output to_memory(char separator);
  Output(Output&&) noexcept;
  Output& operator=(Output&&) = delete;
  ~Output();

  void set_separator(char sep) { sep_ = sep; }
  char separator() const { return sep_; }
  void print_line(std::string_view text);
  void print_row(const std::vector<std::string>& cells);
  void flush();
  // Flushes and puts a file output in place (standard output: flushes); throws base::Error.
  void commit();
  // What an in-memory writer holds.
  const std::string& memory() const { return memory_; }

 private:
  Output() = default;
  void write(std::string_view s);
  std::FILE* file_ = nullptr;
  std::unique_ptr<base::OutputSet> set_;  // a file output
  int fd_ = -1;
  bool in_memory_ = false;
  std::string buffer_;
  std::string memory_;
  char sep_ = '\t';
};

std::string escape_cell(std::string_view cell, char sep);
std::string json_string(std::string_view text);

struct JsonEntry {
  std::string id;
  std::string filename;
  std::string scheme;
  std::string sequence_type;
  std::optional<std::vector<std::pair<std::string, std::string>>> alleles;
};

std::string json_text(const std::vector<JsonEntry>& entries);

using NovelEntry = std::tuple<std::string, std::string, std::string, std::string>;
// (FASTA text, records written): one record per distinct scheme.locus-md5, first label wins.
std::pair<std::string, std::size_t> novel_fasta_text(const std::vector<NovelEntry>& entries);

}  // namespace orvan::seqtyper
