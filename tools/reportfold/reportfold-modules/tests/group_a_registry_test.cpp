// The group's identities and start-up registration.

#include "group_a_support.hpp"
#include "reportfold/report/py_markdown.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// The order is that of registration, not of the alphabet: the first test compares this list
// position by position with the front of the registry. Adding, moving or dropping a module of the
// group needs the same change here.
const char* const kGroupAIds[] = {"checkatlas", "bases2fastq", "gatk",     "odgi",     "fastqe",    "gtdbtk",
                                  "isoseq",     "seqwho",      "nanostat", "porechop", "nextclade", "supernova"};

TEST(GroupARegistry, EachIdOnceInOrderAheadOfTheRest) {
  const auto ids = registered_modules();
  // Fatal, because the next loop indexes ids by the positions of kGroupAIds; with a shorter
  // registry ids[i] would read past the end.
  ASSERT_GE(ids.size(), std::size(kGroupAIds));
  for (std::size_t i = 0; i < std::size(kGroupAIds); ++i) EXPECT_EQ(ids[i], kGroupAIds[i]) << i;
  // The loop above proves the leading positions alone. Counting over the whole list also catches a
  // second registration further back: gatk at index 2 and again at index 20 would pass the
  // position check but count 2 here.
  for (const char* id : kGroupAIds) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
  // Modules of other groups are registered too, after these.
  EXPECT_NE(std::find(ids.begin(), ids.end(), "readscrub"), ids.end());
}

TEST(GroupARegistry, Identities) {
  // What one module has to report about itself. The texts are compared as written, the doi list by
  // order as well as content, and link says whether href holds one entry or none.
  struct Case {
    const char* id;
    const char* name;
    const char* info;
    std::vector<std::string> doi;
    bool link;
  };
  const Case cases[] = {
      {"checkatlas", "CheckAtlas", "A one-liner tool for quality control of your single-cell atlases.", {}, true},
      {"bases2fastq",
       "Bases2Fastq",
       "Demultiplexes and converts Element AVITI base calls into FASTQ files",
       {"10.1038/s41587-023-01750-7"},
       false},
      {"gatk",
       "GATK",
       "Wide variety of tools with a primary focus on variant discovery and genotyping.",
       {"10.1101/201178", "10.1002/0471250953.bi1110s43", "10.1038/ng.806", "10.1101/gr.107524.110"},
       true},
      {"odgi",
       "ODGI",
       "Analysis and manipulation of pangenome graphs structured in the variation graph model.",
       {},
       true},
      {"fastqe", "FastQE", "Uses emoji to represent FASTQ sequence quality scores.", {}, true},
      {"gtdbtk", "GTDB-Tk", "Assigns objective taxonomic classifications to bacterial and archaeal genomes.", {}, true},
      {"isoseq", "Iso-Seq", "Identifies transcripts in PacBio single-molecule sequencing data (HiFi reads).", {}, true},
      {"seqwho",
       "SeqWho",
       "Determines FASTQ(A) sequencing file source protocol and the species of origin, to check that the "
       "composition of the library is expected.",
       {},
       true},
      {"nanostat",
       "NanoStat",
       "reports various statistics from a long read sequencing dataset in FASTQ, BAM or sequencing summary format.",
       {"10.1093/bioinformatics/bty149"},
       true},
      {"porechop", "Porechop", "a tool for finding and removing adapters from Oxford Nanopore reads.", {}, true},
      {"nextclade",
       "Nextclade",
       "Viral genome alignment, clade assignment, mutation calling, and quality checks",
       {"10.21105/joss.03773"},
       true},
      {"supernova",
       "Supernova",
       "is a de novo genome assembler 10X Genomics linked-reads.",
       {"10.1101/gr.214874.116"},
       true},
  };
  for (const auto& c : cases) {
    // Stays null when no entry has the id; the check after the block then ends the test before the
    // pointer is used.
    std::unique_ptr<ReportfoldModule> m;
    {
      // The entries are walked under the registry's own lock, and the inner block lets go of it
      // before the module is examined. The loop does not stop at a match, so with a doubled id the
      // last factory would win; the once-each test above rules that out for this group.
      std::lock_guard lock(MODULE_REGISTRY().lock);
      for (const auto& [id, make] : MODULE_REGISTRY().entries)
        if (id == c.id) m = make();
    }
    ASSERT_TRUE(m) << c.id;
    // name() on the module gives the lower-case id, while the name field of its base holds the
    // display form: gtdbtk against GTDB-Tk.
    EXPECT_EQ(m->name(), c.id);
    // into_base is called on an rvalue and may take the module's contents with it, so name() has
    // to be read before this line and m must not be used after it.
    const BaseReportfoldModule b = std::move(*m).into_base();
    EXPECT_EQ(b.key, c.id);
    EXPECT_EQ(b.anchor, c.id);
    EXPECT_EQ(b.name, c.name);
    EXPECT_EQ(b.info, c.info);
    EXPECT_EQ(b.doi, c.doi) << c.id;
    // Checks that an address is present, not what it says: bases2fastq expects an empty list, the
    // others one entry.
    EXPECT_EQ(b.href.size(), c.link ? 1u : 0u) << c.id;
    // Among these modules nextclade is the one expected to have a comment. The id is a plain char
    // pointer, so it is wrapped in a string_view to compare characters and not addresses.
    if (std::string_view(c.id) == "nextclade") {
      // Two line breaks, each followed by twelve spaces, with the spaces before them kept.
      EXPECT_EQ(b.comment.rfind("Nextclade assigns input sequences to SARS-Cov-2 clades based on differences "
                                "between the input sequences \n            and [Nextstrain](",
                                0),
                0u)
          << b.comment;
      // This search and the prefix check before it leave out the link address that stands between
      // them. The spaces around the line breaks count, so tidying the module's text would fail
      // here.
      EXPECT_NE(b.comment.find(") reference sequences. In addition, it judges the validity of \n            the "
                               "samples by performing several quality control checks on the input sequences."),
                std::string::npos)
          << b.comment;
      EXPECT_TRUE(b.extra.empty());
    } else {
      EXPECT_TRUE(b.comment.empty()) << c.id;
    }
  }
}

// Every section the group's modules add, on a small input each: name, anchor, id, description and
// help text as given (the texts before their Markdown is made HTML), in the order added; and the
// count lines the runs log.
class GroupASections : public GroupATest {};

// Runs the modules one after another inside the test process. The checks on the run's result and
// on the number of sections are fatal, so a failure there ends the test and the later cases go
// unreported.
TEST_F(GroupASections, TextsAsGiven) {
  // One section as it should stand in the report. An empty description or help text is expected
  // too, and goes through the same formatter before it is compared.
  struct Shown {
    const char* name;
    const char* anchor;
    const char* id;
    const char* description;
    const char* helptext;
  };
  // Shared by the four box plots of primer, insert and poly(A) lengths, which must carry the same
  // text.
  const char* const kRefineHelp =
      "Iso-Seq `refine` performs the full-length read refinement by trimming poly(A) tails and removing "
      "concatemers. It also outputs a report table `*.report.csv` per each CCS file, providing statistics on each "
      "CCS: 5' prime and 3' primer lengths, insert length, poly(A) length, and couple of primers detected for each "
      "CCS. The box plots present the distribution showing the min, max, mean, standard deviation statistics for "
      "each metric.";
  // The label what doubles as the module id expected on each section. run sets up the input and
  // runs a fresh module, shown lists the sections in order, and told lists the count lines. An
  // empty shown means that no section may be added.
  struct Case {
    const char* what;
    std::function<std::optional<std::string>()> run;
    std::vector<Shown> shown;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"checkatlas",
       [this] {
         found("checkatlas", "a/s.tsv", "AtlasFileType\tx\nsummary\t1\n");
         return CheckatlasModule().run();
       },
       {{"Checkatlas Statistics", "checkatlas", "checkatlas-stats", "Parsed statistics from Checkatlas.", ""}},
       {"Found 1 checkatlas reports"}},
      {"odgi",
       [this] {
         found("odgi", "a/g.og.stats.yaml",
               "length: 10\nnodes: 1\nedges: 1\npaths: 1\nnum_weakly_connected_components: 1\nA: 1\nC: 1\nT: 1\n"
               "G: 1\nnum_nodes_self_loops: {total: 0, unique: 0}\n"
               "mean_links_length: [{length: {path: all_paths}}]\n"
               "sum_of_path_node_distances: [{distance: {path: all_paths}}]\n");
         return OdgiModule().run();
       },
       {{"Odgi Statistics", "odgi", "odgi-stats", "Parsed statistics from Odgi.", ""}},
       {"Found 1 odgi reports"}},
      {"fastqe",
       [this] {
         found("fastqe", "a/q.tsv", "s.fastq\tmean\t31\n");
         return FastqeModule().run();
       },
       {{"Fastqe Statistics", "fastqe", "fastqe-stats", "Parsed statistics from Fastqe.", ""}},
       {"Found 1 fastqe reports"}},
      {"gtdbtk",
       [this] {
         // A full row has 20 columns: g1 and Bacteria are the first two, and the 18 tabs after
         // them open 18 more, the last one holding w.
         found("gtdbtk", "a/s.tsv", "user_genome\ng1\tBacteria" + std::string(18, '\t') + "w\n");
         return GtdbtkModule().run();
       },
       {{"MAG taxonomy", "gtdbtk-taxonomy", "gtdbtk_taxonomy_table", "The taxonomy of a MAG as found by GTDB.", ""}},
       {"Found 1 gtdbtk reports"}},
      {"isoseq",
       [this] {
         // One input for each of the three search keys, as the module logs a count line of its own
         // for each.
         found("isoseq/cluster-csv", "a/c.csv", "cluster_id,read\nc1,r1\n");
         // An empty JSON object still counts as one refine report.
         found("isoseq/refine-json", "a/s.json", "{}");
         // Just one of the four length columns is given, yet four box plot sections are expected,
         // so a missing column must not take its section away.
         found("isoseq/refine-csv", "a/r.csv", "fivelen\n3\n");
         return IsoseqModule().run();
       },
       {{"Cluster size distribution", "isoseq-cluster-size-distribution", "isoseq-cluster-size-distribution-barplot",
         "A distribution of cluster size (number of CC clustered to form one Hifi read)",
         "The CSV report `*.cluster_report.csv` files produced by Iso-Seq `cluster` shows which CCS have been "
         "clustered together to form one Hifi reads. The bargraph represent the distribution of the cluster size "
         "using four categories : -2, 3-10, 11-100, >100."},
        {"CCS statistics", "insert-refine-stats", "isoseq_refine_table",
         "Statistics from the Iso-Seq `refine` summary JSON files.",
         "Iso-Seq `refine` performs the full-length read refinement by trimming poly(A) tails and removing "
         "concatemers. It also outputs a summary JSON file `*.filter_summary.json` per each CCS file with statistics "
         "of refined full-length non-concatemer reads."},
        {"5' primer length", "insert-refine-stats-fivelen", "isoseq_refine_boxplot_fivelen", "", kRefineHelp},
        {"3' primer length", "insert-refine-stats-threelen", "isoseq_refine_boxplot_threelen", "", kRefineHelp},
        {"Insert length", "insert-refine-stats-insertlen", "isoseq_refine_boxplot_insertlen", "", kRefineHelp},
        {"Poly(A) length", "insert-refine-stats-polyAlen", "isoseq_refine_boxplot_polyAlen", "", kRefineHelp}},
       {"Found 1 isoseq cluster reports", "Found 1 isoseq refine reports", "Found 1 isoseq refine csv reports"}},
      {"seqwho",
       [this] {
         // Not strict JSON: there is a comma before a closing brace. The case expects one report,
         // so the module's reader has to accept this layout.
         found("seqwho", "a/s.json", "{\n\"Call\": {\n\"predicted_species\": \"human\",\n}\n}\n");
         return SeqwhoModule().run();
       },
       {{"SeqWho Statistics", "seqwho", "seqwho-stats", "Parsed statistics from SeqWho.", ""}},
       {"Found 1 SeqWho reports"}},
      {"nanostat",
       [this] {
         // The key number_of_bases_aligned puts this dataset in the aligned table; the next file
         // lacks it and goes to the FASTA table. The >Q5 rows of both feed the one section on
         // reads by quality.
         found("nanostat", "a/s.txt", "Metrics\tdataset\nnumber_of_bases_aligned\t5\n>Q5\t3\n");
         found("nanostat", "b/f.txt", "Metrics\tdataset\nmedian_read_length\t5\n>Q5\t3\n");
         return NanostatModule().run();
       },
       {{"Summary Statistics (Aligned)", "nanostat_aligned_stats", "nanostat_aligned_stats_table",
         "NanoStat summary statistics for Aligned data.", ""},
        {"Summary Statistics (FASTA)", "nanostat_fasta_stats", "nanostat_fasta_stats_table",
         "NanoStat summary statistics for FASTA data.", ""},
        {"Reads by quality", "nanostat_read_qualities", "nanostat_quality_dist",
         "Read counts categorised by read quality (Phred score).", ""}},
       {"Found 2 nanostat reports"}},
      {"porechop",
       [this] {
         found("porechop", "a/log.txt", "Reads: 3\n");
         return PorechopModule().run();
       },
       {{"Porechop Statistics", "porechop", "porechop-stats", "Parsed statistics from Porechop.", ""}},
       {"Found 1 Porechop reports"}},
      {"supernova",
       [this] {
         found("supernova", "a/report.txt", "Number of input read pairs: 3\n");
         return SupernovaModule().run();
       },
       {{"Supernova Statistics", "supernova", "supernova-stats", "Parsed statistics from Supernova.", ""}},
       {"Found 1 Supernova reports"}},
      {"bases2fastq",
       [this] {
         // A sample with a name and no figures still counts as a report.
         found("bases2fastq/run", "a/RunStats.json", R"({"RunName": "R", "SampleStats": [{"SampleName": "S"}]})");
         return Bases2fastqModule().run();
       },
       {},
       {"Found 1 bases2fastq reports"}},
      {"nextclade",
       [this] {
         // The count goes by sequence and not by file: two rows in one file give "Found 2".
         found("nextclade", "a/n.csv", "seqName;clade\ns1;20A\ns2;20B\n");
         return NextcladeModule().run();
       },
       {},
       {"Found 2 nextclade reports"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Sections gather in a shared report, so it is emptied before each case; otherwise the size
      // check and the indexes below would meet sections of earlier cases. The block ends the lock
      // before the module runs.
      std::unique_lock lock(report::REPORT().lock);
      rep().reset();
    }
    // Made anew in each round, before the run whose lines it has to catch, so that counts logged
    // by an earlier case are not mixed in.
    LogRecorder logs;
    // An empty optional means that the run went through; any text in it fails the test.
    ASSERT_FALSE(c.run().has_value());
    std::vector<std::string> counted;
    // Other Info lines are passed over. Those kept must match told in number and order, as with
    // the three lines of isoseq.
    for (const std::string& line : logs.at(LogLevel::Info))
      if (line.starts_with("Found ")) counted.push_back(line);
    EXPECT_EQ(counted, c.told);
    // Fatal, because the loop below reads both lists with one index.
    ASSERT_EQ(rep().sections.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const Section& s = rep().sections[i];
      const Shown& want = c.shown[i];
      EXPECT_EQ(s.name, want.name);
      EXPECT_EQ(s.anchor, want.anchor);
      EXPECT_EQ(s.id, want.id);
      EXPECT_EQ(s.module, c.what);
      // The expected text goes through the same formatter as the module's, so the test fixes the
      // wording and not the HTML that autoformat makes of it.
      EXPECT_EQ(s.description, report::py_markdown::autoformat(want.description)) << want.id;
      EXPECT_EQ(s.helptext, report::py_markdown::autoformat(want.helptext)) << want.id;
    }
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
