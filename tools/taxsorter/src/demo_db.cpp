/*
 * Builds a small demo database from sequence files installed on the system, and makes reads to
 * classify against it. build_demo_database lays out the taxonomy, attaches sequences to its
 * species and hands both to build_database; the taxa it returns are what simulate_reads draws
 * from. random_reads needs no taxa and gives reads of random bases. Both read makers depend only
 * on their arguments, seed included, so a run can be repeated exactly.
 */
#include "orvan/taxsorter/demo_db.hpp"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/taxsorter/database_set.hpp"
#include "orvan/taxsorter/db_writer.hpp"

namespace orvan::taxsorter::dbwriter {
namespace {

const char* kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
// The order is tied to the species list: file i supplies species first_species + 3 + i.
const char* kGeneSets[] = {"/usr/share/resfinder/db/beta-lactam.fsa", "/usr/share/resfinder/db/aminoglycoside.fsa",
                           "/usr/share/resfinder/db/tetracycline.fsa"};

// The real genome of the optional Klebsiella pneumoniae taxon, under the unpacked assembly examples.
const char* kKlebsiellaGenome = "usr/share/doc/kaptive/examples/exact_match.fasta.gz";

// Keeps the bases of each record in file order and drops the record names.
std::vector<std::string> read_sequences(const std::filesystem::path& path) {
  std::vector<std::string> out;
  auto reader = base::FastxReader::open(path);
  base::SeqRecord r;
  while (reader.next(r)) out.push_back(r.seq);
  return out;
}

// The four capitals complement; any other byte stays as it is.
void reverse_complement(std::string& s) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  base::nucleotide::reverse_complement_in_place(s, kTable);
}

// Appends one four-line record. The quality line must be as long as the sequence; 'I' is Phred 40
// in the usual offset of 33 (73 - 33).
void add_fastq(std::string& out, const std::string& name, const std::string& seq) {
  out += '@';
  out += name;
  out += '\n';
  out += seq;
  out += "\n+\n";
  out.append(seq.size(), 'I');
  out += '\n';
}

}  // namespace

// Covers the reference and the gene sets only; the optional Klebsiella genome is checked when the
// database is built.
bool demo_data_present() {
  if (!std::filesystem::exists(kReference)) return false;
  for (const char* g : kGeneSets)
    if (!std::filesystem::exists(g)) return false;
  return true;
}

std::vector<DemoTaxon> build_demo_database(const std::string& directory, const std::string& kaptive_folder,
                                           const std::vector<std::string>& other_outputs) {
  if (!demo_data_present()) throw std::runtime_error("demo data absent");
  const bool klebsiella = !kaptive_folder.empty();
  // The constant has no leading slash on purpose: joining an absolute path would discard the
  // folder. With no folder given, this path is not used.
  const std::filesystem::path genome = std::filesystem::path(kaptive_folder) / kKlebsiellaGenome;
  // A link in the folder to one of the files read (the assembly, say) would be written over.
  std::vector<std::filesystem::path> inputs = {kReference}, outputs;
  inputs.insert(inputs.end(), std::begin(kGeneSets), std::end(kGeneSets));
  if (klebsiella) inputs.push_back(genome);
  for (const char* file : {"taxo.tsd", "opts.tsd", "hash.tsd", kSetRecordName})
    outputs.push_back(std::filesystem::path(directory) / file);
  // Files the caller will write later, such as the simulated reads, are checked now, before the
  // database is touched.
  outputs.insert(outputs.end(), other_outputs.begin(), other_outputs.end());
  base::refuse_outputs_over_inputs(inputs, outputs);
  base::refuse_repeated_outputs(outputs);
  // Parents come before children and siblings are consecutive, as the classifier expects; the
  // Klebsiella taxa (real ids) sit last among the genera and the species.
  std::vector<Node> nodes = {
      {0, 0, "", ""},
      {0, 1, "root", "no rank"},
      {1, 2, "Bacteria", "superkingdom"},
      {2, 9001, "Orvanella", "genus"},
      {2, 9002, "Resistoria", "genus"},
  };
  if (klebsiella) nodes.push_back({2, 570, "Klebsiella", "genus"});
  // Taxa are named by their index in nodes, which shifts with the option: the species start at 5,
  // or at 6 when the Klebsiella genus takes index 5. The parents 3 and 4 below do not move, as
  // that genus comes after them.
  const std::uint64_t first_species = nodes.size();
  for (const Node& n : std::vector<Node>{{3, 9011, "Orvanella prima", "species"},
                                         {3, 9012, "Orvanella secunda", "species"},
                                         {3, 9013, "Orvanella tertia", "species"},
                                         {4, 9021, "Resistoria betalactamica", "species"},
                                         {4, 9022, "Resistoria aminoglycosidica", "species"},
                                         {4, 9023, "Resistoria tetracyclinica", "species"}})
    nodes.push_back(n);
  // Parent 5 is the Klebsiella genus, present under the same condition.
  if (klebsiella) nodes.push_back({5, 573, "Klebsiella pneumoniae", "species"});
  std::vector<DemoTaxon> taxa;
  const auto plasmids = read_sequences(kReference);
  // Each plasmid becomes one Orvanella species, so the loop below relies on exactly three.
  if (plasmids.size() != 3) throw std::runtime_error("demo reference: expected three plasmids");
  for (std::uint64_t i = 0; i < 3; ++i) {
    const std::uint64_t t = first_species + i;
    taxa.push_back({t, nodes[t].external_id, nodes[t].name, {plasmids[i]}});
  }
  for (std::uint64_t i = 0; i < 3; ++i) {
    const std::uint64_t t = first_species + 3 + i;
    taxa.push_back({t, nodes[t].external_id, nodes[t].name, read_sequences(kGeneSets[i])});
  }
  if (klebsiella) {
    if (!std::filesystem::exists(genome)) throw std::runtime_error(genome.string() + ": No such file");
    // Holds because the Klebsiella species was the last node added.
    const std::uint64_t t = nodes.size() - 1;
    taxa.push_back({t, nodes[t].external_id, nodes[t].name, read_sequences(genome)});
  }
  std::vector<Genome> genomes;
  // Each sequence becomes a genome of its own, so a taxon with many genes appears many times with
  // the same index.
  for (const auto& t : taxa)
    for (const auto& s : t.sequences) genomes.push_back({t.taxon, s});
  DatabaseOptions opts;
  opts.k = 35;
  opts.l = 31;
  build_database(directory, opts, nodes, genomes);
  return taxa;
}

// Draws per_taxon fragments from each taxon and cuts reads from their ends. The generator is used
// directly, with no library distribution, so a seed gives the same reads everywhere; adding,
// removing or moving a draw changes the reads that follow.
SimulatedReads simulate_reads(const std::vector<DemoTaxon>& taxa, std::uint64_t per_taxon, std::size_t length,
                              bool paired, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  SimulatedReads out;
  const std::size_t span = paired ? length * 3 : length;  // a fragment holds both mates
  for (const auto& t : taxa) {
    std::vector<const std::string*> usable;
    for (const auto& s : t.sequences)
      if (s.size() >= span) usable.push_back(&s);
    // A taxon whose sequences are all shorter than a fragment gives no reads, so count can fall
    // below taxa times per_taxon.
    if (usable.empty()) continue;
    for (std::uint64_t n = 0; n < per_taxon; ++n) {
      const std::string& source = *usable[rng() % usable.size()];
      // The filter above keeps the modulus at 1 or more. A source of 1000 bases and a span of 450
      // allow starts 0 to 550.
      std::string fragment = source.substr(rng() % (source.size() - span + 1), span);
      // One base in 100 is redrawn on average, and a quarter of the redraws on A, C, G or T give
      // the same base back, so about 0.75% really change.
      for (char& c : fragment)
        if (rng() % 100 == 0) c = "ACGT"[rng() % 4];
      // Half the fragments come from the other strand. This comes before the cut, so both mates
      // agree on it.
      if (rng() % 2) reverse_complement(fragment);
      const std::string name = std::to_string(t.external_id) + "_" + std::to_string(n);
      add_fastq(out.r1, name + "/1", fragment.substr(0, length));
      if (paired) {
        // The second mate is the far end read backwards: at length 150 the mates cover bases 0-149
        // and 300-449 of the fragment, facing each other.
        std::string mate = fragment.substr(span - length);
        reverse_complement(mate);
        add_fastq(out.r2, name + "/2", mate);
      }
      ++out.count;
    }
  }
  return out;
}

// Mates are drawn independently here, so unlike simulated pairs they share no fragment.
SimulatedReads random_reads(std::uint64_t count, std::size_t length, bool paired, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  SimulatedReads out;
  const auto random_seq = [&] {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s.push_back("ACGT"[rng() % 4]);
    return s;
  };
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::string name = "random_" + std::to_string(n);
    add_fastq(out.r1, name + "/1", random_seq());
    // Pairing takes extra draws from the same generator, so with one seed the paired and single
    // runs agree on the first r1 read but not on the later draws.
    if (paired) add_fastq(out.r2, name + "/2", random_seq());
    ++out.count;
  }
  return out;
}

}  // namespace orvan::taxsorter::dbwriter
