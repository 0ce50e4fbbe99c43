#include "orvan/search/db/writer.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "db/checksum.hpp"
#include "db/file_io.hpp"
#include "db/utf8.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/db/header_writer.hpp"

namespace orvan::search::db {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_str(std::vector<std::uint8_t>& out, std::string_view s) {
  put_u32be(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// Offsets are 32-bit: a volume whose files would reach 4 GiB is refused, never wrapped.
DbError too_large(std::uint32_t oid) {
  return DbError::format(
      fmt::format("volume trop volumineux : les données de l'OID {} dépasseraient 4 Gio (offsets 32 bits)", oid));
}

// The ambiguity table of `bases`: one run for each stretch of one ambiguity code (any letter
// other than A, C, G, T or U), so that reading the volume back gives the letters written.
// The packed bases hold A at those positions. Short-form runs (up to 16 bases, positions
// below 2^24) are used when they can address the whole sequence, long-form runs otherwise.
void append_ambiguity(std::string_view bases, std::vector<std::uint32_t>& words) {
  words.clear();
  const bool long_form = bases.size() > (std::size_t{1} << 24);
  const std::size_t max_run = long_form ? 4096 : 16;
  words.push_back(0);
  std::size_t i = 0;
  while (i < bases.size()) {
    const std::uint8_t code = kLetterToNcbi4na[static_cast<unsigned char>(bases[i])];
    if (code == 1 || code == 2 || code == 4 || code == 8) {
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < bases.size() && run < max_run &&
           kLetterToNcbi4na[static_cast<unsigned char>(bases[i + run])] == code) {
      ++run;
    }
    const auto c = std::uint32_t{code} << 28;
    if (long_form) {
      words.push_back(c | (static_cast<std::uint32_t>(run - 1) << 16));
      words.push_back(static_cast<std::uint32_t>(i));
    } else {
      words.push_back(c | (static_cast<std::uint32_t>(run - 1) << 24) | static_cast<std::uint32_t>(i));
    }
    i += run;
  }
  if (words.size() == 1) {
    words.clear();
    return;
  }
  words[0] = static_cast<std::uint32_t>(words.size() - 1) | (long_form ? 0x80000000u : 0u);
}

DbResult<std::uint32_t> build_from_fasta(const fs::path& fasta, const fs::path& base, std::string_view title,
                                         bool parse_seqids, DbType type) {
  WriteDb writer(type, base, std::string(title));
  writer.set_parse_seqids(parse_seqids);
  // The source may be one of the files the volume replaces (under any name or link): refused
  // before it is read, not lost when the volume takes its name.
  try {
    base::refuse_outputs_over_inputs({fasta}, WriteDb::files(type, base));
  } catch (const base::Error& e) {
    return DbError::io_text(e.top());
  }

  std::error_code ec;
  const auto bytes = file_io::read_whole(fasta, ec);
  if (ec) return DbError::io(ec);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!base::utf8::is_valid(text)) return DbError::io_text("stream did not contain valid UTF-8");

  bool pending = false;
  std::string header;
  std::string residues;
  std::vector<std::uint8_t> encoded;
  auto flush = [&]() -> DbResult<void> {
    if (!pending) return {};
    const std::string_view id = utf8::first_word(header);
    if (type == DbType::Protein) {
      encode_aa_iupac_into(residues, encoded);
      return writer.add_sequence(id, header, encoded);
    }
    return writer.add_nucl_sequence(id, header, residues);
  };

  // Lines cut as every FASTA reader cuts them: an LF, a CR LF or a lone CR ends one.
  base::LineReader lines(base::view_input(text));
  lines.refuse_joined_line_ends(fasta.string());
  std::string_view line;
  const auto next = [&](std::string_view& l) -> DbResult<bool> {
    try {
      return lines.next(l);
    } catch (const base::JoinedLineEnds& e) {
      return DbError::io_text(e.top());
    }
  };
  for (;;) {
    auto got = next(line);
    if (!got) return std::move(got).error();
    if (!*got) break;
    if (line.empty()) continue;
    if (line.front() == '>') {
      if (auto r = flush(); !r) return std::move(r).error();
      header.assign(utf8::trim(line.substr(1)));
      residues.clear();
      pending = true;
      continue;
    }
    if (!pending) continue;              // residues before the first header belong to no record
    base::append_bases(residues, line);  // blanks inside a line are no residues
  }
  if (auto r = flush(); !r) return std::move(r).error();
  const std::uint32_t count = writer.num_seqs();
  if (auto r = std::move(writer).close(); !r) return std::move(r).error();
  return count;
}

}  // namespace

WriteDb::WriteDb(DbType type, fs::path base, std::string title)
    : base_(std::move(base)), title_(std::move(title)), header_offsets_{0}, type_(type) {
  if (type_ == DbType::Protein) {
    seq_bytes_.push_back(0);
    seq_offsets_.push_back(1);
  } else {
    seq_offsets_.push_back(0);
  }
}

DbResult<void> WriteDb::add_header(std::string_view id, std::string_view title, std::size_t seq_bytes) {
  const auto seq_id = parse_seqids_ ? encode_seq_id_local_str(id) : encode_seq_id_general_ls_ord_id(num_seqs_);
  const auto deflines = encode_lsearch_def_line_set_with_seqid(title, seq_id);
  if (header_bytes_.size() + deflines.size() > kMaxOffset || seq_bytes_.size() + seq_bytes > kMaxOffset ||
      num_seqs_ == std::numeric_limits<std::uint32_t>::max()) {
    return too_large(num_seqs_);
  }
  header_bytes_.insert(header_bytes_.end(), deflines.begin(), deflines.end());
  header_offsets_.push_back(static_cast<std::uint32_t>(header_bytes_.size()));
  return {};
}

DbResult<void> WriteDb::add_sequence(std::string_view id, std::string_view title,
                                     std::span<const std::uint8_t> residues) {
  if (type_ != DbType::Protein) {
    return DbError::format("add_sequence requiert DbType::Protein ; pour nucl utiliser add_nucl_sequence");
  }
  if (auto r = add_header(id, title, residues.size() + 1); !r) return r;
  seq_bytes_.insert(seq_bytes_.end(), residues.begin(), residues.end());
  seq_bytes_.push_back(0);
  seq_offsets_.push_back(static_cast<std::uint32_t>(seq_bytes_.size()));
  ++num_seqs_;
  total_length_ += residues.size();
  max_seq_len_ = std::max(max_seq_len_, static_cast<std::uint32_t>(residues.size()));
  return {};
}

DbResult<void> WriteDb::add_nucl_sequence(std::string_view id, std::string_view title, std::string_view bases) {
  if (type_ == DbType::Protein) return DbError::format("add_nucl_sequence requiert DbType::Nucleotide");
  append_ambiguity(bases, amb_words_);
  if (auto r = add_header(id, title, packed_ncbi2na_size(bases.size()) + 4 * amb_words_.size()); !r) return r;
  pack_ncbi2na_append(bases, seq_bytes_);
  amb_offsets_.push_back(static_cast<std::uint32_t>(seq_bytes_.size()));
  for (const auto w : amb_words_) put_u32be(seq_bytes_, w);
  seq_offsets_.push_back(static_cast<std::uint32_t>(seq_bytes_.size()));
  ++num_seqs_;
  total_length_ += bases.size();
  max_seq_len_ = std::max(max_seq_len_, static_cast<std::uint32_t>(bases.size()));
  return {};
}

std::vector<std::uint8_t> WriteDb::index_bytes() const {
  const bool protein = type_ == DbType::Protein;
  std::vector<std::uint8_t> out;
  out.reserve(64 + title_.size() + 12 * (std::size_t{num_seqs_} + 1));
  put_u32be(out, 5);
  put_u32be(out, protein ? 1 : 0);
  put_u32be(out, 0);
  put_str(out, title_);
  put_str(out, "");
  put_str(out, kBuilderDate);
  put_u32be(out, num_seqs_);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(total_length_ >> (8 * i)));
  put_u32be(out, max_seq_len_);
  for (const auto v : header_offsets_) put_u32be(out, v);
  for (const auto v : seq_offsets_) put_u32be(out, v);
  if (!protein) {
    for (const auto v : amb_offsets_) put_u32be(out, v);
    put_u32be(out, static_cast<std::uint32_t>(seq_bytes_.size()));
  }
  return out;
}

std::vector<fs::path> WriteDb::files(DbType type, const fs::path& base) {
  const bool protein = type == DbType::Protein;
  std::vector<fs::path> out = {append_ext(base, protein ? "pin" : "nin"), append_ext(base, protein ? "psq" : "nsq"),
                               append_ext(base, protein ? "phr" : "nhr")};
  for (std::size_t i = 0; i < 3; ++i) out.push_back(checksum::record_path(out[i]));
  out.push_back(checksum::set_record_path(out[0]));
  return out;
}

DbResult<void> WriteDb::close() && {
  const std::vector<fs::path> paths = files(type_, base_);

  const auto index = index_bytes();
  const std::array<std::span<const std::uint8_t>, 3> data = {index, seq_bytes_, header_bytes_};
  // Each file's SHA-256 record goes beside it, renamed into place after the files it vouches
  // for, so that opening can tell a damaged byte that the structure cannot show.
  std::array<std::string, 3> records;
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = checksum::record_text(paths[i], data[i]);
  auto bytes_of = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The record of the whole set, made from the finished files: a file of another build beside
  // these is refused, its own record with it or not.
  const std::string set = checksum::set_record_text(std::span(paths).first(3), data);
  // The index takes its name last: a build killed while the set is renamed leaves no new volume
  // that opens (none, when there was no index before) rather than an index over missing files.
  const std::array<fs::path, 7> order = {paths[1], paths[2], paths[3], paths[4], paths[5], paths[6], paths[0]};
  const std::array<std::span<const std::uint8_t>, 7> contents = {
      data[1], data[2], bytes_of(records[0]), bytes_of(records[1]), bytes_of(records[2]), bytes_of(set), data[0]};
  const std::string failure = file_io::write_all_replacing(order, contents);
  // Release the collected data whatever happened: the writer is spent.
  seq_bytes_ = {};
  header_bytes_ = {};
  if (!failure.empty()) return DbError::io_text(failure);
  return {};
}

fs::path append_ext(const fs::path& path, std::string_view ext) {
  std::string p = path.native();
  p += '.';
  p += ext;
  return fs::path(std::move(p));
}

DbResult<std::uint32_t> write_from_fasta(const fs::path& fasta, const fs::path& base, std::string_view title,
                                         bool parse_seqids) {
  return build_from_fasta(fasta, base, title, parse_seqids, DbType::Protein);
}

DbResult<std::uint32_t> write_from_fasta_nucl(const fs::path& fasta, const fs::path& base, std::string_view title,
                                              bool parse_seqids) {
  return build_from_fasta(fasta, base, title, parse_seqids, DbType::Nucleotide);
}

}  // namespace orvan::search::db
