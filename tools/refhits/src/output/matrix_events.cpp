/*
 * Turns an aligned read into one tab-separated MATRIX line and appends such lines to a dump file.
 * append_matrix_event only builds text, so lines can be gathered in a string and sent later
 * through write_text, while write formats and sends one event at once. Failures to open, write or
 * flush are thrown as errors that carry the path.
 */
#include "orvan/refhits/matrix_events.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "orvan/base/error.hpp"

namespace orvan::refhits {
namespace {

template <class T>
void append_number(std::string& out, T v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Two decimal digits per code and no separator, so codes 0, 3 and 5 become 000305 and column i
// starts at character 2 * i.
void append_codes(std::string& out, const std::uint8_t* codes, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    const unsigned c = codes[i];
    out += static_cast<char>('0' + c / 10 % 10);
    out += static_cast<char>('0' + c % 10);
  }
}

}  // namespace

void append_matrix_event(std::string& out, const MatrixEvent& e) {
  out += "MATRIX\t";
  append_number(out, e.template_num);
  out += '\t';
  append_number(out, e.read_number);
  out += '\t';
  append_number(out, e.template_length);
  out += '\t';
  append_number(out, e.map_score);
  out += '\t';
  append_number(out, e.span);
  out += '\t';
  append_number(out, e.start);
  out += '\t';
  append_number(out, e.flag);
  out += '\t';
  // A zero or negative span leaves both code columns empty and the code pointers unread, but the
  // tabs stay, so the field count is constant.
  const std::int32_t n = e.span > 0 ? e.span : 0;
  if (n > 0) append_codes(out, e.template_codes, n);
  out += '\t';
  if (n > 0) append_codes(out, e.query_codes, n);
  out += '\n';
}

MatrixEventFile::MatrixEventFile(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw base::Error(path + ": " + std::strerror(errno));
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(file_, nullptr, _IOFBF, 8192);
}

// A failed close goes unreported here; call flush first to learn of write errors.
MatrixEventFile::~MatrixEventFile() {
  if (file_) std::fclose(file_);
}

std::unique_ptr<MatrixEventFile> MatrixEventFile::from_environment() {
  const char* path = std::getenv("REFHITS_DUMP_MATRIX_EVENTS");
  // An unset variable gives a null pointer, which means no dump.
  if (!path) return nullptr;
  return std::make_unique<MatrixEventFile>(path);
}

void MatrixEventFile::write(const MatrixEvent& e) {
  line_.clear();
  append_matrix_event(line_, e);
  write_text(line_);
}

void MatrixEventFile::write_text(std::string_view lines) {
  if (std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size())
    throw base::Error(path_ + ": " + std::strerror(errno));
}

void MatrixEventFile::flush() {
  // ferror also catches a failure left behind by an earlier write.
  if (std::fflush(file_) != 0 || std::ferror(file_)) throw base::Error(path_ + ": " + std::strerror(errno));
}

}  // namespace orvan::refhits
