// The text forms of an assembled template: alignment block (".aln"), consensus record
// (".fsa"), assembly matrix (".mat.gz") and the per-fragment line (".frag.gz").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvan/refhits/assembly.hpp"

namespace orvan::refhits {

// "# name", then blocks of 60 columns: template, match marks and consensus rows.
void append_alignment_block(std::string& out, const std::string& name, const assembly::TemplateAssembly& assembled);

// Rewrites the consensus row by `ref_fsa` (0: gaps dropped, 1: gaps as "n", else unchanged) and
// appends its FASTA record in lines of 60 letters.
void append_consensus_record(std::string& out, const std::string& name, assembly::TemplateAssembly& assembled,
                             std::int32_t ref_fsa);

// "#name", one line per column in chain order (template letter, or "-" for an inserted column,
// then the counts of A, C, G, T, N and gap, tab-separated), then an empty line. `words` is the
// template's 2-bit packed sequence of `length` letters; an empty column table gives the name line
// and the empty line only.
void append_assembly_matrix(std::string& out, const std::string& name, const std::uint64_t* words, std::uint32_t length,
                            const assembly::AssemblyColumns& columns);

// One fragment line: the read's letters as aligned, its candidate count, score, template start
// and end, the template name and the read header up to its first zero byte.
void append_fragment_line(std::string& out, const std::uint8_t* codes, std::size_t count, std::int32_t first_tag,
                          std::int32_t score, std::int32_t start, std::int32_t end, const std::string& template_name,
                          std::string_view header);

}  // namespace orvan::refhits
