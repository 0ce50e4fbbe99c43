// The finder's entry: words to options, the files, the banner and configuration, one of the
// two drivers, and the totals.
#include "orvan/trnaseek/run.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "io/reader.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "pipeline/search.hpp"
#include "pipeline/switches.hpp"
#include "pipeline/writer.hpp"

namespace orvan::trnaseek {

namespace {

constexpr const char* kVersion = "TRNASEEK v1.2.41";
constexpr const char* kMtClassNames[3] = {"Metazoan mitochondrial", "Cytosolic", "Mammalian mitochondrial"};

void write_configuration(Writer& out, const SearchSwitches& sw) {
  std::string t = "\nPlease reference the following paper";
  if (sw.search_mt) t += "s";
  t += " if you use this\nprogram as part of any published research.\n\n";
  if (sw.search_trna || sw.search_tmrna) {
    t += "The tRNA and tmRNA search of this program is described in a\n"
         "journal article (2004) on the detection of tRNA and tmRNA genes\n"
         "in nucleotide sequences; please cite it together with the\n"
         "program's name and version.\n\n";
  }
  if (sw.search_mt) {
    t += "The metazoan mitochondrial tRNA search is described in a\n"
         "journal article (2008) on the detection of metazoan\n"
         "mitochondrial tRNA genes in nucleotide sequences; please\n"
         "cite it together with the program's name and version.\n\n\n";
  }
  t += "\n";
  if (sw.search_mt) {
    t += fmt::format("Searching for {} tRNA genes\n", kMtClassNames[std::clamp(sw.mt_trna_kind, 0, 2)]);
    if (!sw.tv_loop) t += "TV replacement loop tRNA genes not detected\n";
  } else if (sw.search_trna) {
    t += sw.max_intron < 1 ? "Searching for tRNA genes with no introns\n"
                           : "Searching for tRNA genes with introns in anticodon loop\n";
    if (sw.max_intron > 0) {
      t += fmt::format("Intron length from {} to {} bases\n", sw.min_intron, sw.max_intron);
      if (sw.intron_fixed_position)
        t += "Intron position fixed between positions 37 and 38\non C-loop (one base after anticodon)\n";
      if (sw.intron_overlay) t += "Allowing overlay of long tRNA genes\n";
    }
  }
  if (sw.search_tmrna) t += "Searching for tmRNA genes\n";
  t += sw.linear ? "Assuming linear topology, search will not wrap around ends\n"
                 : "Assuming circular topology, search wraps around ends\n";
  t += sw.strands == 2   ? "Searching both strands\n"
       : sw.strands == 1 ? "Searching complementary (antisense) strand only\n"
                         : "Searching single (sense) strand only\n";
  if (sw.search_mt && sw.mt_opposite_overlap) t += "Reporting overlapping candidates on opposite strands\n";
  t += fmt::format("Using {} genetic code\n", genetic_code_name(sw.genetic_code));
  if (sw.genetic_code_mod_count > 0) {
    t += "Specified modifications:\n";
    for (int i = 0; i < sw.genetic_code_mod_count; ++i) {
      // Back from the index v(b1) + 4 v(b2) + 16 v(b3) with T 0, G 1, C 2, A 3.
      static constexpr char kLetters[4] = {'t', 'g', 'c', 'a'};
      int c = sw.genetic_code_mods[static_cast<std::size_t>(i)];
      t += fmt::format("{}{}{}\n", kLetters[c & 3], kLetters[(c >> 2) & 3], kLetters[(c >> 4) & 3]);
    }
  }
  t += "\n\n";
  out.put(t);
}

// A compressed stream (gzip, bzip2, xz, zstd) would be read as bases of binary text; only a
// regular file is looked at, so that a pipe loses nothing.
bool compressed(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  unsigned char head[6] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  auto starts = [&](std::initializer_list<unsigned char> magic) {
    if (n < magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), head);
  };
  return starts({0x1f, 0x8b}) || starts({'B', 'Z', 'h'}) || starts({0xfd, '7', 'z', 'X', 'Z', 0x00}) ||
         starts({0x28, 0xb5, 0x2f, 0xfd});
}

// The sequence file is read twice per record, by position: a folder, a FIFO or a device cannot
// be (a FIFO with no writer would also wait for ever at its opening). Refused before it is opened.
void refuse_unreadable(const std::string& path) {
  // The /dev/null that holds a closed standard input's number is no sequence file of the user's.
  if (const base::SpecialFile kind = base::special_file(path); kind == base::SpecialFile::closed)
    fail(FailKind::refused, fmt::format("Could not open {}: it is {}", path,
                                        base::refused_input_reason(kind, base::InputReads::repeatedly)));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;  // the opening names the failure
  if (S_ISDIR(st.st_mode)) fail(FailKind::refused, fmt::format("Could not open {}: it is a folder", path));
  if (!S_ISREG(st.st_mode)) {
    fail(
        FailKind::refused,
        fmt::format("Could not open {}: not a regular file (a sequence file is read twice, a stream cannot be)", path));
  }
}

// A file of binary bytes or of reads would be taken for one bare sequence and searched with
// exit 0: refused, naming the file. Control bytes (other than the white space of text lines)
// cannot be in a FASTA or GenBank file; a first record that starts with "@" is a FASTQ read.
void refuse_non_sequence_text(std::FILE* file, const std::string& path) {
  std::vector<unsigned char> buffer(1u << 16);
  std::int64_t line = 1;
  bool first_seen = false, in_comment = false;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = buffer[i];
      if (c == '\n') {
        ++line;
        in_comment = false;
        continue;
      }
      if ((c < 0x20 && c != '\t' && c != '\r' && c != '\f' && c != '\v') || c == 0x7f) {
        std::rewind(file);
        fail(FailKind::refused,
             fmt::format("{} is not a sequence file: byte 0x{:02x} on line {}", path, static_cast<unsigned>(c), line));
      }
      if (first_seen || in_comment || c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
      // Lines starting with "#" before the first record are skipped by the reader.
      if (c == '#') {
        in_comment = true;
        continue;
      }
      first_seen = true;
      if (c == '@') {
        std::rewind(file);
        fail(FailKind::refused, fmt::format("{} is a FASTQ file: give the sequences in FASTA or GenBank form", path));
      }
    }
  }
  std::rewind(file);
}

}  // namespace

void run(const std::vector<std::string>& words, int threads) {
  SearchSwitches sw;
  sw.threads = threads;
  // The sequence file is opened where its name stands among the words: one that cannot be opened
  // is the failure named, whatever words follow it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(nullptr, &std::fclose);
  ParsedWords parsed = read_words(words, sw, [&](const std::string& path) {
    refuse_unreadable(path);
    opened.reset(std::fopen(path.c_str(), "rb"));
    if (!opened) fail(FailKind::cannot_open, path);
    if (compressed(opened.get())) fail(FailKind::compressed, path);
    refuse_non_sequence_text(opened.get(), path);
  });
  if (parsed.sequence_file.empty()) fail(FailKind::no_sequence_file, "");
  SequenceReader reader(opened.release(), sw.reposition_by_reread != 0, parsed.sequence_file);

  // The report is written beside its target and renamed when the run is done, and an output
  // that names the sequence file is refused rather than truncated.
  std::unique_ptr<base::OutputSet> outputs;
  int fd = 1;
  if (!parsed.output_file.empty()) {
    outputs = std::make_unique<base::OutputSet>();
    try {
      // Named as such, not as a file that could not be opened.
      base::refuse_outputs_over_inputs({parsed.sequence_file}, {parsed.output_file});
    } catch (const base::Error& e) {
      fail(FailKind::refused, e.what());
    }
    try {
      outputs->add_input(parsed.sequence_file);
      fd = outputs->open(parsed.output_file);
    } catch (const base::Error&) {
      fail(FailKind::cannot_open, parsed.output_file);
    }
  } else {
    // The report goes to the standard output: refused before the search when that was closed at
    // the start.
    try {
      base::claim_standard_output("the report");
    } catch (const base::Error& e) {
      fail(FailKind::refused, e.what());
    }
  }
  Writer writer(fd);
  sw.output = &writer;

  if (!sw.search_trna && !sw.search_tmrna) sw.search_trna = sw.search_tmrna = 1;
  if (sw.search_mt) sw.search_trna = 0;
  if (sw.library_mode != 0) writer.put("Library\n");

  if (sw.output_mode != 0) {
    search_batch(reader, sw);
  } else {
    writer.put(fmt::format("------------------------------\n{}\n------------------------------\n", kVersion));
    write_configuration(writer, sw);
    SearchCounts counts = search_interactive(reader, sw);
    if (counts.searched > 1) {
      std::string t = fmt::format("\n\n{} sequences searched\n", counts.searched);
      if (sw.search_trna || sw.search_mt) {
        t += fmt::format("Total tRNA genes = {}\n", sw.trna_total);
        if (sw.match_acceptor) t += fmt::format("Total iso-acceptor mismatches = {}\n", sw.acceptor_mismatch_total);
      }
      if (sw.search_tmrna) t += fmt::format("Total tmRNA genes = {}\n", sw.tmrna_total);
      if (sw.pseudogene_total > 0 && sw.report_pseudogenes)
        t += fmt::format("Total number of possible pseudogenes = {}\n", sw.pseudogene_total);
      if (counts.nothing_found > 0) {
        t += fmt::format("Nothing found in {} sequences ({:.2f}% sensitivity)\n", counts.nothing_found,
                         100.0 * (counts.searched - counts.nothing_found) / counts.searched);
      }
      writer.put(t);
    }
    if (sw.show_config) {
      std::string line = "Configuration: ";
      for (const std::string& w : words) line += w + " ";
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
      writer.put(line + "\n");
    }
  }
  reader.close();
  // A report that did not reach its file is a failed run, not an empty success.
  const std::string shown = parsed.output_file.empty() ? std::string("standard output") : parsed.output_file;
  if (!writer.flush()) fail(FailKind::cannot_write, fmt::format("{}: {}", shown, std::strerror(writer.error())));
  if (outputs) {
    try {
      outputs->close(fd);
      outputs->commit();
    } catch (const base::Error& e) {
      fail(FailKind::cannot_write, e.what());
    }
  }
}

}  // namespace orvan::trnaseek
