// The matrix-event dump of a mapping run: one "MATRIX" line per aligned read of an assembled
// template, written to the file named by REFHITS_DUMP_MATRIX_EVENTS. Diagnostics only; the
// run's results do not depend on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace orvan::refhits {

// What one matrix line reports of a read aligned to a template: the template and query rows
// hold base codes 0-5 (A, C, G, T, N, gap), `span` columns each.
struct MatrixEvent {
  std::uint32_t template_num = 0;
  std::uint64_t read_number = 0;
  std::uint64_t template_length = 0;
  std::int32_t map_score = 0;
  std::int32_t span = 0;
  std::int32_t start = 0;
  std::int32_t flag = 0;
  const std::uint8_t* template_codes = nullptr;
  const std::uint8_t* query_codes = nullptr;
};

// Appends "MATRIX\t" and the seven numbers, each followed by a tab, then the template codes as
// two-digit numbers, a tab, the query codes the same way, and a line feed.
void append_matrix_event(std::string& out, const MatrixEvent& e);

// The open dump file (8 KiB buffer). Writes are not thread-safe: the assembly applies each
// read's result on one thread.
class MatrixEventFile {
 public:
  explicit MatrixEventFile(const std::string& path);  // created or truncated; throws on failure
  ~MatrixEventFile();
  MatrixEventFile(const MatrixEventFile&) = delete;
  MatrixEventFile& operator=(const MatrixEventFile&) = delete;

  // The file named by REFHITS_DUMP_MATRIX_EVENTS, or nothing when the variable is unset.
  static std::unique_ptr<MatrixEventFile> from_environment();

  // Writes one line; a write failure throws.
  void write(const MatrixEvent& e);
  // Writes lines already rendered with `append_matrix_event`; a write failure throws.
  void write_text(std::string_view lines);
  // Flushes what the buffer holds; a failure throws.
  void flush();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string line_;  // reused for every line
};

}  // namespace orvan::refhits
