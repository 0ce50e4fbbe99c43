// Coverage-guided fuzzing of the finder's reading of outside input. The first byte picks the
// switches (topology, strands, introns, tail rule, genetic code, and with the composite
// mitochondrial code sometimes the mitochondrial search in place of the tRNA one); the other bytes are the
// sequence file, which is read record by record, searched on both strands in one buffer per
// record and written as the batch and interactive reports. Anything must be read, searched and
// reported, or refused as the program refuses it (old Mac lines joined to LF ones), never crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "detect/detect.hpp"
#include "fuzz_support.hpp"
#include "io/reader.hpp"
#include "orvan/base/fastx.hpp"
#include "pipeline/report.hpp"
#include "pipeline/search.hpp"
#include "pipeline/switches.hpp"
#include "pipeline/writer.hpp"

namespace ts = orvan::trnaseek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("trnaseek-input-fuzz-");
  static const int sink = ::open("/dev/null", O_WRONLY);
  const std::string path = (folder.path() / "input").string();
  orvan::fuzz::write_file(path, std::span<const std::uint8_t>(data + 1, size - 1));
  const std::uint8_t pick = data[0];
  ts::SearchSwitches sw;
  sw.search_trna = sw.search_tmrna = 1;
  sw.linear = pick & 1;
  sw.strands = (pick >> 1) % 3;
  sw.max_intron = (pick & 8) ? 200 : 0;
  sw.tail_divergence = (pick >> 4) & 1;
  sw.tm_strict = (pick & 32) ? 0 : 1;
  sw.genetic_code = (pick >> 6) * 11;
  sw.reposition_by_reread = (pick & 64) ? 1 : 0;
  if (sw.genetic_code == 0 && (pick & 4)) {
    sw.search_mt = 1;
    sw.search_trna = 0;
  }
  ts::Writer writer(sink);
  sw.output = &writer;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  ts::SequenceReader reader(f, sw.reposition_by_reread != 0);
  const int overlap = ts::window_overlap(sw);
  ts::DetectWork work;
  int number = 0;
  try {
    while (reader.next_record(sw)) {
      const std::int64_t n = std::min<std::int64_t>(reader.length(), 30000);
      std::vector<std::uint8_t> sense(static_cast<std::size_t>(n + 2 * overlap), 5), complement(sense.size());
      for (std::int64_t i = 0; i < n; ++i) {
        int b = reader.next_base();
        sense[static_cast<std::size_t>(overlap + i)] = static_cast<std::uint8_t>(b < 0 ? 5 : b);
      }
      const std::int64_t m = static_cast<std::int64_t>(sense.size());
      for (std::int64_t i = 0; i < m; ++i) {
        std::uint8_t b = sense[static_cast<std::size_t>(i)];
        complement[static_cast<std::size_t>(m - 1 - i)] = b < 4 ? static_cast<std::uint8_t>(3 - b) : b;
      }
      sw.left_scan_offset = sw.right_scan_offset = overlap;
      std::vector<ts::Gene> genes;
      for (int strand = 0; strand < 2; ++strand) {
        ts::DetectOutput out;
        ts::Strand s{strand ? complement.data() : sense.data(), m};
        ts::StrandPlace place{strand ? 1 - overlap + m : 1 - overlap, strand};
        ts::tmi_detect(s, sw, place, work, out);
        for (const ts::Candidate& c : out.candidates)
          ts::assign_slot(genes, c.gene, c.place, sw, reader.length(), reader.name());
      }
      if (sw.max_intron > 0) ts::remove_overlaps(genes, sw, reader.length());
      ts::RecordInfo info{reader.name(), reader.length(), ++number, reader.annotations()};
      std::vector<ts::Gene> copy = genes;
      ts::write_batch_record(info, genes, sw);
      ts::display_gene_set(info, copy, sw);
    }
  } catch (const orvan::base::JoinedLineEnds&) {
    // Refused, naming the line where the line ends change.
  }
  return 0;
}
