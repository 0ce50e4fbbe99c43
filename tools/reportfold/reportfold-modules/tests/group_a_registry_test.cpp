// The group's identities and start-up registration.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

const char* const kGroupAIds[] = {"checkatlas", "bases2fastq", "gatk",     "odgi",     "fastqe",    "gtdbtk",
                                  "isoseq",     "seqwho",      "nanostat", "porechop", "nextclade", "supernova"};

TEST(GroupARegistry, EachIdOnceInOrderAheadOfTheRest) {
  const auto ids = registered_modules();
  ASSERT_GE(ids.size(), std::size(kGroupAIds));
  for (std::size_t i = 0; i < std::size(kGroupAIds); ++i) EXPECT_EQ(ids[i], kGroupAIds[i]) << i;
  for (const char* id : kGroupAIds) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
  // Modules of other groups are registered too, after these.
  EXPECT_NE(std::find(ids.begin(), ids.end(), "readscrub"), ids.end());
}

TEST(GroupARegistry, Identities) {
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
    std::unique_ptr<ReportfoldModule> m;
    {
      std::lock_guard lock(MODULE_REGISTRY().lock);
      for (const auto& [id, make] : MODULE_REGISTRY().entries)
        if (id == c.id) m = make();
    }
    ASSERT_TRUE(m) << c.id;
    EXPECT_EQ(m->name(), c.id);
    const BaseReportfoldModule b = std::move(*m).into_base();
    EXPECT_EQ(b.key, c.id);
    EXPECT_EQ(b.anchor, c.id);
    EXPECT_EQ(b.name, c.name);
    EXPECT_EQ(b.info, c.info);
    EXPECT_EQ(b.doi, c.doi) << c.id;
    EXPECT_EQ(b.href.size(), c.link ? 1u : 0u) << c.id;
    if (std::string_view(c.id) == "nextclade") {
      // Two line breaks, each followed by twelve spaces, with the spaces before them kept.
      EXPECT_EQ(b.comment.rfind("Nextclade assigns input sequences to SARS-Cov-2 clades based on differences "
                                "between the input sequences \n            and [Nextstrain](",
                                0),
                0u)
          << b.comment;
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

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
