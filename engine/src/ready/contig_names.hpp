// The names the annotation stage is given for a sample's contigs, and the table that leads back
// to the names of the user's file. The annotation program takes contig names of at most 37 bytes
// without "|", which most assemblers' names exceed (NODE_17_length_111681_cov_0.635253_ID_2827):
// it is given "contig_<n>" instead, and every detection made on its output is named back.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace orvan::engine {

// "<annotation folder>/contig_names.tsv": the header "annotation_name\tinput_name", then one line per
// contig in the order of the file.
std::filesystem::path contig_name_table(const std::filesystem::path& annotation_folder);

// Writes `renamed` (each contig of `contigs` as ">contig_<n>", n from 1 in file order, its sequence
// lines unchanged, the header's description dropped) and `table`, each through a temporary file.
// Throws base::Error with the system's text or "Contigs filtrés sans en-tête FASTA : <path>".
void write_annotation_contigs(const std::filesystem::path& contigs, const std::filesystem::path& renamed,
                              const std::filesystem::path& table);

// Annotation name -> input name; empty when the table does not exist. Throws base::Error
// "Table des noms de contigs invalide : <path>" on a malformed table.
std::map<std::string, std::string> read_contig_names(const std::filesystem::path& table);

}  // namespace orvan::engine
