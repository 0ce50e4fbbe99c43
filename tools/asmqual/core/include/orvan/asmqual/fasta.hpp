// asmqual's FASTA reading (plain or one gzip member) and writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::asmqual {

// The error of every reading operation; what() is the text the user sees.
class FastaError : public base::Error {
 public:
  enum class Kind { Io, UnsupportedCompression };
  static FastaError io(std::string message);
  static FastaError unsupported_compression(std::string extension);
  Kind kind() const { return kind_; }
  // The lower-cased extension of UnsupportedCompression.
  const std::string& extension() const { return extension_; }

 private:
  FastaError(Kind kind, std::string text, std::string extension);
  Kind kind_;
  std::string extension_;
};

struct FastaRecord {
  std::string name;
  std::string seq;
  friend bool operator==(const FastaRecord&, const FastaRecord&) = default;
};

// A map that iterates in first-insertion order; a repeated key keeps its place.
template <class V>
class OrderedMap {
 public:
  void insert(const std::string& key, V value) {
    auto [it, fresh] = index_.try_emplace(key, entries_.size());
    if (fresh) {
      entries_.emplace_back(key, std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }
  const V* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Lines of a FASTA file, each with its line feed when it had one.
class FastaLineReader {
 public:
  virtual ~FastaLineReader() = default;
  // False at the end; throws FastaError (Io) on a read failure or a line not valid UTF-8.
  virtual bool read_line(std::string& line) = 0;
  // The file the lines come from, for messages.
  virtual std::string file_name() const { return {}; }
};

// Opens by extension: "gz"/"gzip" through a gzip decoder of the first member, "bz2"/"bzip2"/
// "zip" refused, anything else plain. Throws FastaError.
std::unique_ptr<FastaLineReader> open_fasta(const std::filesystem::path& path);

// The record name of a header line: leading '>' removed, the first word.
std::string get_entry_name(std::string_view line);

class FastaIter {
 public:
  explicit FastaIter(std::unique_ptr<FastaLineReader> reader);
  FastaIter(FastaIter&&) noexcept;
  FastaIter& operator=(FastaIter&&) noexcept;
  ~FastaIter();
  // The next record, or nothing at the end. Throws FastaError; after that the end follows.
  std::optional<FastaRecord> next();

 private:
  struct Records;
  std::unique_ptr<Records> records_;
  bool done_ = false;
};

std::vector<FastaRecord> read_fasta_one_time(const std::filesystem::path& path);
OrderedMap<std::uint64_t> get_chr_lengths_from_fastafile(const std::filesystem::path& path);

struct GenomeStats {
  std::uint64_t total_non_n = 0;
  OrderedMap<std::uint64_t> record_lengths;
  OrderedMap<std::vector<std::uint64_t>> n_positions;  // 1-based
};
GenomeStats get_genome_stats(const std::filesystem::path& path);

// Writes the records in lines of 60 bases, through a temporary file renamed over the target
// (base::Error on failure; the target then keeps its earlier content).
void write_fasta(const std::filesystem::path& path, const std::vector<FastaRecord>& records);

}  // namespace orvan::asmqual
