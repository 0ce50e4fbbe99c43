// The five tables of the marker database folder, as the run driver loads them at start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::markerhunt {

struct Family {
  std::string node_id, parent_node_id, gene_symbol, hmm_id;
  double hmm_tc1 = 0, hmm_tc2 = 0;
  double lsearchrule_complete_ident = 0, lsearchrule_complete_wp_coverage = 0, lsearchrule_complete_br_coverage = 0;
  double lsearchrule_partial_ident = 0, lsearchrule_partial_wp_coverage = 0, lsearchrule_partial_br_coverage = 0;
  std::int32_t reportable = 0;
  std::string type, subtype, class_, subclass, family_name;
};

struct TaxGroup {
  std::string taxgroup, gpipe_taxgroup;
  std::int32_t number_of_nucl_ref_genes = 0;
};

struct SuppressedEntry {
  std::string taxgroup, protein_accession, protein_gi;
};

// 25 texts, in the catalog's column order; nothing is converted at load time.
struct CatalogEntry {
  std::string allele, gene_family, whitelisted_taxa, product_name, scope, type, subtype, class_, subclass,
      refseq_protein_accession, refseq_nucleotide_accession, curated_refseq_start, genbank_protein_accession,
      genbank_nucleotide_accession, genbank_strand, genbank_start, genbank_stop, refseq_strand, refseq_start,
      refseq_stop, pubmed_reference, blacklisted_taxa, synonyms, hierarchy_node, db_version;
};

struct MutationRow {
  std::string taxgroup, accession_version;
  std::int32_t mutation_position = 0;
  std::string standard_mutation_symbol, reported_mutation_symbol, class_, subclass, mutated_protein_name;
};

struct DatabaseTables {
  std::vector<Family> families;
  std::vector<TaxGroup> taxgroups;
  std::vector<MutationRow> mutations;
  std::vector<SuppressedEntry> suppressed;
  std::vector<CatalogEntry> catalog;
};

namespace database {

// The first candidate present in the folder (anything the file system reports counts);
// CoreError MissingFile naming the folder and the candidates otherwise.
std::filesystem::path find_table_file(const std::filesystem::path& folder, const std::vector<std::string>& candidates);

std::vector<Family> load_family_table(const std::filesystem::path& path);
std::vector<TaxGroup> load_taxgroup_table(const std::filesystem::path& path);
std::vector<SuppressedEntry> load_suppress_table(const std::filesystem::path& path);
std::vector<CatalogEntry> load_reference_catalog(const std::filesystem::path& path);
std::vector<MutationRow> load_mutation_table(const std::filesystem::path& path);

// Locates and loads the five tables in their fixed order; the first failure is thrown.
DatabaseTables load_tables(const std::filesystem::path& folder);

std::vector<const MutationRow*> mutation_rows_matching(const std::vector<MutationRow>& rows,
                                                       const std::string& accession, const std::string& taxgroup);

}  // namespace database
}  // namespace orvan::markerhunt
