// The local reference database (localDB) derived from card.json: protein references and their
// search volumes, the protein aligner's database, rRNA references and the rRNA mutation lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::cardmatch {

struct BuildReport {
  std::vector<std::string> warnings;
  std::uint64_t protein_sequences = 0;
  std::uint64_t rna_sequences = 0;
  std::uint64_t snps_16s = 0;
  std::uint64_t snps_23s = 0;
};

// Makes each product whose file is missing; throws base::Error.
BuildReport build_databases(const std::filesystem::path& db_dir, const std::filesystem::path& card_dir);

std::filesystem::path write_fasta_from_json(const std::filesystem::path& db_dir, const std::filesystem::path& card_dir,
                                            BuildReport& report);
void make_lsearch_database(const std::filesystem::path& db_dir);
void create_lsearch_config(const std::filesystem::path& db_dir);
void make_protscan_database(const std::filesystem::path& db_dir);
std::filesystem::path write_fasta_from_json_rna(const std::filesystem::path& db_dir,
                                                const std::filesystem::path& card_dir, BuildReport& report);
void write_snp_file(const std::filesystem::path& path, const std::vector<std::string>& texts);
// Complement (not reversed) through the IUPAC table; throws on any other character.
std::string complementary_strand(std::string_view text);

// The protein aligner's database maker, when this build carries one; throws base::Error.
void protscan_makedb(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace orvan::cardmatch
