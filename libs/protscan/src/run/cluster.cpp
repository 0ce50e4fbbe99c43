// The cluster command: one FASTA file in, "centroid<TAB>member" lines out.
#include "orvan/protscan/cluster.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <unordered_map>

#include "orvan/protscan/fasta.hpp"
#include "run/output_sink.hpp"
#include "run/text_input.hpp"

namespace orvan::protscan {

// Reads one FASTA file into memory, clusters it with one of two algorithms and writes the
// assignments as a single text. Sequences and titles sit in parallel vectors, so a record's
// position serves as its id throughout. The mapping holds, at each record's position, the position
// of its centroid, or -1 for a record in no cluster. Both the sorted output lines and the returned
// counts are derived from that mapping.
ClusterSummary run_cluster_command(const ClusterArgs& args) {
  std::vector<ClusterSeq> seqs;
  std::vector<std::string> titles;
  {
    FastaFile in = FastaFile::open(args.db);
    while (auto r = in.read_record()) {
      titles.push_back(std::move(r->title));
      seqs.push_back(std::move(r->sequence));
    }
  }
  if (args.algo != "linclust" && args.algo != "cascaded")
    throw IoError(IoError::Kind::Format,
                  "Unknown clustering algorithm: '" + args.algo + "'. Use 'linclust' or 'cascaded'.");
  tbb::task_arena arena(args.general.pool_threads());
  const ClusterMapping mapping = arena.execute([&] {
    if (args.algo == "linclust")
      return cluster::run_linclust(
          seqs, LinclustConfig{args.approx_id, args.member_cover, 20, args.kmer_size, args.mutual_cover});
    return cluster::run_cascaded(
        seqs, cluster::cascade_for(args.approx_id, args.member_cover, args.mutual_cover, args.kmer_size));
  });

  std::vector<std::pair<std::int64_t, std::size_t>> pairs;
  // Entries {0, 0, 2, -1, 2} give the pairs (0,0), (0,1), (2,2), (2,4) after sorting: grouped by
  // centroid, members in file order. The summary then counts 5 sequences, 4 assigned, 2 clusters
  // and no singleton.
  for (std::size_t i = 0; i < mapping.entries.size(); ++i)
    if (mapping.entries[i] != -1) pairs.emplace_back(mapping.entries[i], i);
  std::sort(pairs.begin(), pairs.end());
  // An index outside the file's records prints as "?" instead of reading past the titles.
  const auto id_of = [&](std::int64_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < titles.size()
               ? first_word(titles[static_cast<std::size_t>(index)])
               : std::string("?");
  };
  std::string out;
  for (const auto& [centroid, member] : pairs) {
    out += id_of(centroid);
    out += '\t';
    out += id_of(static_cast<std::int64_t>(member));
    out += '\n';
  }
  // Created only now, so a failed run leaves no output behind.
  refuse_output_over_inputs(args.out, {args.db});
  OutputSink sink(args.out);
  sink.write(out);
  sink.commit();

  ClusterSummary summary;
  summary.num_sequences = seqs.size();
  std::unordered_map<std::int64_t, std::uint64_t> sizes;
  for (const std::int64_t e : mapping.entries)
    if (e != -1) {
      ++sizes[e];
      ++summary.num_assigned;
    }
  summary.num_clusters = sizes.size();
  for (const auto& [centroid, size] : sizes) summary.num_singletons += size == 1 ? 1 : 0;
  return summary;
}

}  // namespace orvan::protscan
