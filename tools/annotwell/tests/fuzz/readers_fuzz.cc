// Coverage-guided fuzzing of annotwell's readers of outside input. The first byte picks the
// reader (and, for the contigs, a few settings); the other bytes are its input: the contigs
// file, the tRNA finder's batch report, the gene finder's "sco" output, the rRNA finder's GFF3
// text, or a search table of either kind. Anything is read or refused with the step's error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.hpp"
#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/fastx.hpp"

namespace aw = orvan::annotwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("annotwell-readers-fuzz-");
  aw::log::set_level(aw::log::Level::Error);
  const std::uint8_t pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const aw::ContigLengths lengths = {{"c1", 5000}, {"contig_2", 120}};
  aw::FeatureList avoid;
  aw::Feature rna;
  rna.seqid = "c1";
  rna.ftype = aw::FeatureType::TRna;
  rna.start = 100;
  rna.end = 180;
  avoid.push_back(rna);
  try {
    switch (pick % 6) {
      case 0: {
        const std::string path = (folder.path() / "input.fa").string();
        orvan::fuzz::write_file(path, std::span<const std::uint8_t>(data + 1, size - 1));
        aw::RunOptions o;
        o.mincontiglen = (pick >> 3) & 1;
        if (pick & 16) o.centre = "XYZ";
        o.compliant = pick & 32;
        auto contigs = aw::fasta::load_contigs(path, o);
        aw::fasta::write_contigs(folder.path() / "out.fna", contigs);
        break;
      }
      case 1:
        aw::trnaseek::parse_report(text, lengths);
        break;
      case 2:
        aw::genecall::parse_sco(text, avoid, lengths);
        break;
      case 3:
        aw::rrnaseek::parse_gff(text);
        break;
      case 4:
        aw::annotate::read_hits(text, aw::SearchKind::Lsearch);
        break;
      default:
        aw::annotate::read_hits(text, aw::SearchKind::Profeng3);
        break;
    }
  } catch (const aw::CoreError&) {
    // A refusal with the step's message is a valid outcome.
  } catch (const orvan::base::JoinedLineEnds&) {
    // So is the refusal of old Mac lines joined to LF ones, naming the line.
  }
  return 0;
}
