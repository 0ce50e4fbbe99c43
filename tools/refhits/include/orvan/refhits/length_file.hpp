// The template-length file <db>.length.b: a u32 count, then the indexing k-mer size and the
// template lengths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvan::refhits {

// `count` u32 values read exactly; an empty count reads nothing.
std::vector<std::uint32_t> read_u32_array(std::FILE* f, std::uint64_t count);

// Reads prefix + ".length.b": value 0 (the indexing k-mer size) and the lengths of templates
// 1 .. count-1. Throws on an open failure, a short file, a count of 0 or a file whose size fits
// neither the count's values nor the three arrays of a sparse database.
std::pair<std::uint32_t, std::vector<std::uint32_t>> read_length_file(const std::string& prefix);

// Value 0 of the length file taken as the run's k-mer size: 1 to 32, else the file is damaged.
void check_kmer_entry(const std::string& prefix, std::uint32_t kmerindex);

// The size of the packed templates of these lengths: (len / 32) + 1 words each.
std::uint64_t packed_template_bytes(std::span<const std::uint32_t> lengths);

// The packed templates prefix + ".seq.b" hold exactly the words that `lengths` (templates 1 ..)
// give them: a damaged length would otherwise read another template's letters, or past the end.
// A missing file passes (its open reports it). A change of a length within its last word cannot
// be seen here.
void check_packed_templates(const std::string& prefix, const std::vector<std::uint32_t>& lengths);

// The message of a template number with no line in the name file prefix + ".name", which it names.
std::string template_name_absent(const std::string& prefix, std::uint64_t number);

// The names of the templates from the open name file `f` of prefix + ".name": it must hold one
// line per template, each ended by a line feed, since a template's name is found by its line (and
// a merge that joins two name files would give the second's templates the wrong names). Throws
// base::Error naming the file.
std::vector<std::string> read_template_names(std::FILE* f, const std::string& prefix, std::uint64_t templates);
// The same check for a run that reads the name file again afterwards (a FIFO is refused).
void check_template_names(const std::string& prefix, std::uint64_t templates);

// The files of a database whose index holds `db_size` templates (template 0 included) agree with
// it and with each other before they are used: the length file's count and size, the packed
// templates and the name lines; none may be a FIFO or a device (the caller reads them again). Throws
// base::Error naming the file that disagrees, and the opener's error for a missing one.
void check_database_files(const std::string& prefix, std::uint64_t db_size);

}  // namespace orvan::refhits
