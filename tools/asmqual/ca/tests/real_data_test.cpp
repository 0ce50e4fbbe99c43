// Contigs cut from the demo reference with planted substitutions, insertions, deletions and a
// joined relocation, mapped whole: every planted event must come back at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "orvan/asmqual/ca/align_contigs.hpp"
#include "orvan/asmqual/ca/analyze_contigs.hpp"
#include "orvan/asmqual/ca/coverage.hpp"
#include "orvan/asmqual/ca/save_results.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/base/atomic_file.hpp"

namespace orvan::asmqual::ca {

namespace {

namespace fs = std::filesystem;

// Installed separately from these tests; when the file is absent, both of them skip instead of
// failing.
const char* const kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";

std::string revcomp(const std::string& s) {
  // The letters are reversed while copying, so the loop only has to complement them in place.
  // Letters other than upper-case A, C, G and T stay as they are.
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) {
    switch (c) {
      case 'A':
        c = 'T';
        break;
      case 'C':
        c = 'G';
        break;
      case 'G':
        c = 'C';
        break;
      case 'T':
        c = 'A';
        break;
      default:
        break;
    }
  }
  return r;
}

// What walk collects from one record. Operations and bases are kept apart, so that five insertions
// of 4 bases can be told from one of 20.
struct Events {
  std::vector<std::int64_t> subs;  // 1-based reference positions
  std::int64_t ins_bases = 0, del_bases = 0, ins_ops = 0, del_ops = 0;
};

// The events of a record's difference string, walked along the reference from s1.
Events walk(const Mapping& m) {
  Events e;
  std::int64_t pos = m.s1;
  // The mapping must carry a difference string. Matches, substitutions and deletions move the
  // reference position on; insertions do not, since they use contig bases only.
  for (const auto& op : parse_cs_tag(*m.cs_tag)) {
    if (op[0] == ':') {
      pos += std::stoll(op.substr(1));
    } else if (op[0] == '*') {
      e.subs.push_back(pos);
      ++pos;
    } else if (op[0] == '-') {
      // The first character of the operation is its sign, so the number of bases is the size less
      // one.
      e.del_bases += static_cast<std::int64_t>(op.size() - 1);
      ++e.del_ops;
      pos += static_cast<std::int64_t>(op.size() - 1);
    } else {
      e.ins_bases += static_cast<std::int64_t>(op.size() - 1);
      ++e.ins_ops;
    }
  }
  return e;
}

}  // namespace

TEST(ContigAlignmentRealData, PlantedEventsComeBackExactly) {
  if (!fs::exists(kReference)) GTEST_SKIP() << "demo reference not installed";
  const auto refs = read_fasta_one_time(kReference);
  ASSERT_EQ(refs.size(), 3u);
  const std::string& a = refs[0].seq;  // plasmid A, 215 kb
  // The process id keeps runs that happen at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("asmqual_ca_real_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // contig_sub: reference 20001..60000 with a substitution every 1500 bases (none in the first
  // and last kilobase), each to a base other than the reference's.
  std::string sub = a.substr(20000, 40000);
  // Kept in ascending reference order, the order in which walk meets the substitutions, so the two
  // lists can be compared directly.
  std::vector<std::int64_t> planted;
  // Offsets 1000, 2500 and so on up to 38500 give 26 substitutions.
  for (std::size_t off = 1000; off + 1000 < sub.size(); off += 1500) {
    const char was = sub[off];
    // Each base goes to the next in the cycle A, C, G, T, so the new letter always differs from
    // the old one.
    sub[off] = was == 'A' ? 'C' : was == 'C' ? 'G' : was == 'G' ? 'T' : 'A';
    // Turns an offset into a 1-based reference position: offset 1000 becomes 20000 + 1000 + 1 =
    // 21001.
    planted.push_back(20000 + static_cast<std::int64_t>(off) + 1);
  }
  // contig_indel: reference 80001..110000 with 4-base insertions and 3-base deletions, 3 kb apart.
  std::string indel;
  std::int64_t want_ins = 0, want_del = 0;
  {
    std::size_t at = 80000;
    const std::size_t end = 110000;
    bool insert = true;
    // Nine rounds run, five insertions and four deletions. The loop stops at 107012 and leaves a
    // tail of 2988 bases, so that the last event sits well inside the contig, where an aligner has
    // matches on both sides of it.
    while (at + 3000 < end) {
      indel += a.substr(at, 3000);
      at += 3000;
      if (insert) {
        indel += "ACGT";
        ++want_ins;
      } else {
        // Skipping three reference bases without writing them makes the deletion.
        at += 3;
        ++want_del;
      }
      insert = !insert;
    }
    indel += a.substr(at, end - at);
  }
  // contig_rev: the reverse strand of 120001..150000; contig_reloc: 160001..170000 joined to
  // 190001..200000.
  const std::string rev = revcomp(a.substr(120000, 30000));
  // The joint falls after contig base 10000, with 20 kb of reference left out between the halves.
  const std::string reloc = a.substr(160000, 10000) + a.substr(190000, 10000);
  write_fasta(dir / "contigs.fa",
              {{"contig_sub", sub}, {"contig_indel", indel}, {"contig_rev", rev}, {"contig_reloc", reloc}});

  CaParams p;
  ASSERT_EQ(align_contigs_native(dir / "asm.coords", kReference, dir / "contigs.fa", p), AlignOutcome::Written);
  std::map<std::string, std::vector<Mapping>> by_contig;
  const std::string text = base::read_file(dir / "asm.coords");
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    // Lines are parsed one by one and not with parse_coords, which drops unreadable lines; here
    // such a line must fail the test.
    auto r = mapping_from_line(std::string_view(text).substr(pos, nl - pos));
    ASSERT_TRUE(std::holds_alternative<Mapping>(r));
    auto m = std::get<Mapping>(r);
    by_contig[m.contig].push_back(m);
    pos = nl + 1;
  }
  // Returns a copy of a contig's mappings, longest on the contig first, so index 0 is the main one
  // and extra short hits do no harm. An unknown name gives an empty list, hence the checks before
  // s[0] and the others are used.
  auto primary = [&](const std::string& name) {
    auto& v = by_contig[name];
    std::sort(v.begin(), v.end(), [](const Mapping& x, const Mapping& y) { return x.len2 > y.len2; });
    return v;
  };

  auto s = primary("contig_sub");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].reference, refs[0].name);
  EXPECT_EQ(s[0].s1, 20001);
  EXPECT_EQ(s[0].e1, 60000);
  EXPECT_EQ(s[0].s2, 1);
  EXPECT_EQ(s[0].e2, 40000);
  EXPECT_EQ(walk(s[0]).subs, planted);
  EXPECT_EQ(walk(s[0]).ins_ops + walk(s[0]).del_ops, 0);

  auto d = primary("contig_indel");
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].s1, 80001);
  EXPECT_EQ(d[0].e1, 110000);
  // The length differs from the 30000 reference bases by the events: 30000 + 5 * 4 - 4 * 3 =
  // 30008.
  EXPECT_EQ(d[0].len2, static_cast<std::int64_t>(indel.size()));
  const Events de = walk(d[0]);
  EXPECT_TRUE(de.subs.empty());
  // Only numbers and sizes are compared here, not places, because a gap beside repeated letters
  // can be put in more than one position with the same score.
  EXPECT_EQ(de.ins_ops, want_ins);
  EXPECT_EQ(de.del_ops, want_del);
  EXPECT_EQ(de.ins_bases, 4 * want_ins);
  EXPECT_EQ(de.del_bases, 3 * want_del);

  auto r = primary("contig_rev");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].s1, 120001);
  EXPECT_EQ(r[0].e1, 150000);
  // A reverse-strand mapping keeps its reference span ascending and runs its contig span from
  // 30000 down to 1.
  EXPECT_EQ(r[0].s2, 30000);
  EXPECT_EQ(r[0].e2, 1);
  EXPECT_EQ(r[0].idy, 100.0);

  auto l = primary("contig_reloc");
  ASSERT_GE(l.size(), 2u);
  std::vector<std::pair<std::int64_t, std::int64_t>> spans{{l[0].s1, l[0].s2}, {l[1].s1, l[1].s2}};
  // Both halves are 10000 bases long, so sorting by length does not settle which comes first;
  // sorting by reference start does.
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans[0], (std::pair<std::int64_t, std::int64_t>{160001, 1}));
  EXPECT_EQ(spans[1], (std::pair<std::int64_t, std::int64_t>{190001, 10001}));
  // With the starts above, this shows that the two pieces share no contig base and leave none out.
  EXPECT_EQ(l[0].len2 + l[1].len2, 20000);
  // The used alignments counted: every planted substitution and indel once, and the covered
  // reference bases exactly the spans the contigs came from.
  std::map<std::string, std::vector<Mapping>> used{{refs[0].name, {s[0], d[0], r[0], l[0], l[1]}}};
  std::unordered_map<std::string, std::int64_t> lengths;
  for (const auto& ref : refs) lengths[ref.name] = static_cast<std::int64_t>(ref.seq.size());
  const CoverageFigures f = analyze_coverage(used, lengths, {});
  EXPECT_EQ(f.mismatches, static_cast<std::int64_t>(planted.size()));
  EXPECT_EQ(f.inserted_bases, 4 * want_ins);
  EXPECT_EQ(f.deleted_bases, 3 * want_del);
  EXPECT_EQ(f.indel_lengths.size(), static_cast<std::size_t>(want_ins + want_del));
  // Deleted bases count as covered because they lie inside an alignment's span, so contig_indel
  // gives its full 30000.
  EXPECT_EQ(f.covered_bases, 40000 + 30000 + 30000 + 10000 + 10000);
  fs::remove_all(dir);
}

TEST(ContigAnalysisRealData, PlantedMisassembliesAreClassified) {
  if (!fs::exists(kReference)) GTEST_SKIP() << "demo reference not installed";
  const auto refs = read_fasta_one_time(kReference);
  ASSERT_EQ(refs.size(), 3u);
  const std::string& a = refs[0].seq;  // plasmid A
  const std::string& b = refs[1].seq;  // plasmid B
  const std::string& e = refs[2].seq;  // plasmid E
  const fs::path dir = fs::temp_directory_path() / ("asmqual_ca_mis_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // A clean contig with a substitution every 1500 bases and a 4-base insertion and a 3-base
  // deletion every 6 kb, so the counts of the whole assembly are known.
  std::string clean;
  std::int64_t subs = 0, ins = 0, dels = 0;
  // Ten pieces of 3000 bases give ten substitutions, one in the middle of each, and nine joints
  // between pieces.
  for (std::size_t at = 60000; at < 90000; at += 3000) {
    std::string part = a.substr(at, 3000);
    part[1500] = part[1500] == 'A' ? 'C' : 'A';
    ++subs;
    clean += part;
    if (at + 3000 >= 90000) break;  // events only between pieces
    // 60000 / 3000 is 20, so the first joint gets an insertion and the kinds then alternate: five
    // insertions and four deletions.
    if ((at / 3000) % 2 == 0) {
      clean += "GATC";
      ++ins;
    } else {
      // Cutting the end of the piece just added loses three reference bases, since the next piece
      // starts at its usual place.
      clean.resize(clean.size() - 3);
      ++dels;
    }
  }
  // Each of the first four contigs has one planted breakpoint. The deletion leaves out reference
  // bases 40001 to 42000, and 2000 is above the 1000-base limit for extensive misassemblies, so it
  // has to come back as a relocation and not as an indel.
  const std::vector<FastaRecord> contigs{
      {"relocation", a.substr(160000, 10000) + a.substr(190000, 10000)},
      {"inversion", a.substr(100000, 10000) + revcomp(a.substr(110000, 10000))},
      {"translocation", b.substr(0, 4000) + e.substr(1000, 5000)},
      {"deletion_2kb", a.substr(30000, 10000) + a.substr(42000, 10000)},
      {"clean", clean},
  };
  write_fasta(dir / "contigs.fa", contigs);
  CaParams p;
  ASSERT_EQ(align_contigs_native(dir / "asm.coords", kReference, dir / "contigs.fa", p), AlignOutcome::Written);
  const auto coords = parse_coords(base::read_file(dir / "asm.coords"));
  const GenomeStats stats = get_genome_stats(kReference);
  RefLengths lengths;
  std::unordered_map<std::string, std::vector<std::uint64_t>> n_positions;
  std::int64_t total = 0;
  // The statistics hold unsigned lengths, while the analysis takes signed ones; the sum is the
  // denominator of the genome fraction.
  for (const auto& [name, len] : stats.record_lengths) {
    lengths[name] = static_cast<std::int64_t>(len);
    total += static_cast<std::int64_t>(len);
  }
  for (const auto& [name, ns] : stats.n_positions) n_positions[name] = ns;
  CaOutput out = CaOutput::prepared();
  std::string names, info;
  const AssemblyAnalysis an =
      analyze_assembly(out, dir / "contigs.fa", names, info, coords, lengths, n_positions, {}, p);
  // The analysis has returned everything in memory, so the folder can go before the checks.
  fs::remove_all(dir);

  const auto& r = an.result;
  // One count per contig in the order of the FASTA file; the final 0 belongs to the clean contig.
  EXPECT_EQ(r.contig_mis_counts, (std::vector<std::int64_t>{1, 1, 1, 1, 0})) << out.stdout_f;
  std::map<Misassembly, int> by_kind;
  for (auto m : r.misassembly_events) ++by_kind[m];
  // The planted relocation and the 2 kb deletion.
  EXPECT_EQ(by_kind[Misassembly::Relocation], 2);
  EXPECT_EQ(by_kind[Misassembly::Inversion], 1);
  EXPECT_EQ(by_kind[Misassembly::Translocation], 1);
  EXPECT_EQ(r.misassembly_events.size(), 4u);
  EXPECT_NE(out.stdout_f.find("Extensive misassembly (relocation, inconsistency = 20000)"), std::string::npos);
  EXPECT_NE(out.stdout_f.find("Extensive misassembly (relocation, inconsistency = 2000)"), std::string::npos);
  const std::string& gff = *out.misassembly_gff_f;
  EXPECT_EQ(std::count(gff.begin(), gff.end(), '\n'), 5);  // the header and one line per misassembly
  EXPECT_NE(gff.find("inversion\tASMQUAL"), std::string::npos);
  EXPECT_NE(gff.find("translocation\tASMQUAL\tpossible_assembly_error\t4000\t4001\t.\t.\t.\tName=Extensive "
                     "misassembly;type=translocation"),
            std::string::npos);
  // The full lengths of the four misassembled contigs are added up, not just the parts around
  // their breakpoints.
  EXPECT_EQ(r.misassembled_length, 20000 + 20000 + 9000 + 20000);
  // Mismatches and indels of the clean contig, exactly; nothing from the misassembled ones.
  EXPECT_EQ(an.mismatches, subs);
  EXPECT_EQ(an.inserted_bases, 4 * ins);
  EXPECT_EQ(an.deleted_bases, 3 * dels);
  EXPECT_EQ(an.indel_lengths.size(), static_cast<std::size_t>(ins + dels));
  EXPECT_EQ(r.fully_unaligned, 0);
  EXPECT_EQ(r.partially_unaligned, 0);
  // Covered: every reference base a contig came from.
  EXPECT_EQ(an.covered_bases, 20000 + 20000 + 4000 + 5000 + 20000 + 30000);  // deleted bases lie inside the spans
  EXPECT_EQ(total, 215774 + 5153 + 8953);
  // The report store gets the figures.
  report::Report rep("asm");
  const report::Fields fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000});
  save_result(r, rep, fields, an.indel_lengths, {an.mismatches, an.covered_bases, total}, p);
  // 99000 covered bases of 229880 make 43.066 percent.
  EXPECT_EQ(std::get<std::string>(*rep.get("Genome fraction (%)")), "43.066");
  EXPECT_EQ(std::get<std::int64_t>(*rep.get("# misassemblies")), 4);
  EXPECT_EQ(std::get<std::int64_t>(*rep.get("    # relocations")), 2);
  EXPECT_EQ(std::get<std::int64_t>(*rep.get("# misassembled contigs")), 4);
  EXPECT_EQ(std::get<std::int64_t>(*rep.get("# mismatches")), subs);
}

}  // namespace orvan::asmqual::ca
