// The run settings every step reads, the contigs, and the error every step reports.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::annotwell {

enum class Kingdom : std::uint8_t { Bacteria, Archaea, Mitochondria, Viruses };
enum class Gram : std::uint8_t { Positive, Negative };

// "Bacteria", "Archaea", "Mitochondria", "Viruses".
const char* kingdom_name(Kingdom kingdom);

// One kept input sequence.
struct Contig {
  std::string id;     // at most 37 bytes
  std::string bases;  // A, C, G, T and N only
};

// (identifier, length) of each contig, in contig order.
using ContigLengths = std::vector<std::pair<std::string, std::uint64_t>>;
ContigLengths contig_lengths(const std::vector<Contig>& contigs);
std::vector<std::string> contig_ids(const std::vector<Contig>& contigs);

// The resolved settings of one run: the command line's values, with the genetic code and the
// processor count never 0.
struct RunOptions {
  std::filesystem::path input;
  std::filesystem::path outdir = "annotwell_out";
  std::string prefix = "ANNOTWELL";
  bool force = false;
  Kingdom kingdom = Kingdom::Bacteria;
  std::uint8_t gcode = 11;
  std::string locustag = "ANNOTWELL";
  std::uint32_t increment = 1;
  std::string genus = "Genus";
  std::string species = "species";
  std::string strain = "strain";
  std::optional<std::string> plasmid;
  std::string centre;
  bool compliant = false;
  bool addgenes = false;
  bool addmrna = false;
  std::uint64_t mincontiglen = 1;
  double evalue = 1e-9;
  std::uint32_t coverage = 80;
  std::uint64_t cpus = 1;
  bool fast = false;
  bool rfam = false;
  bool usegenus = false;
  bool notrna = false;
  bool norrna = false;
  bool noanno = false;
  bool metagenome = false;
  bool debug = false;
  std::optional<std::filesystem::path> dbdir;
  std::optional<std::filesystem::path> proteins;
  std::optional<std::filesystem::path> hmms;
  std::optional<Gram> gram;
  std::filesystem::path trnaseek_bin = "trnaseek";
  std::filesystem::path rrnaseek_bin = "rrnaseek";
  std::optional<std::filesystem::path> rrnaseek_dbdir;
  std::filesystem::path genecall_bin = "genecall";
  std::filesystem::path profscan_bin = "profprobe";
  std::filesystem::path lsearchp_bin = "protquery";
  std::optional<std::filesystem::path> lsearchp_c;
  std::filesystem::path makelsearchdb_bin = "dbforge";
  bool lsearch_long_opts = false;
};

// The error of every step. Its text is the display text of its variant.
class CoreError : public std::exception {
 public:
  enum class Kind { Io, Fasta, DuplicateSeqId, ContigIdTooLong, NoSequences, ToolFailed };

  static CoreError io(std::string system_text);
  static CoreError fasta(std::string text);
  static CoreError duplicate_seq_id(std::string id);
  static CoreError contig_id_too_long(std::string id, std::uint64_t len, std::uint64_t max);
  static CoreError no_sequences();
  static CoreError tool_failed(std::string tool, std::string msg);

  Kind kind() const { return kind_; }
  const std::string& display() const { return display_; }
  // The wrapped system error's text (Io only), else empty.
  const std::string& cause() const { return cause_; }
  const std::string& tool() const { return tool_; }
  const std::string& msg() const { return msg_; }
  const char* what() const noexcept override { return display_.c_str(); }

 private:
  CoreError(Kind kind, std::string display) : kind_(kind), display_(std::move(display)) {}
  Kind kind_;
  std::string display_, cause_, tool_, msg_;
};

}  // namespace orvan::annotwell
