// Real gene sequences (the ResFinder FASTA files, when installed) built into nucleotide
// volumes and read back: every sequence, ambiguity codes included, and every title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../db/db_test_util.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

// Builds a nucleotide database from each .fsa file found, opens it again and compares it record by
// record with what a plain FASTA reader gives. The ordinal id advances with the reader, so the
// comparison also requires the writer to keep the file's order. Counts at the end catch records
// that one side has and the other lacks.
const std::filesystem::path kResfinder = "/usr/share/resfinder/db";

TEST(ResfinderRoundTrip, EveryFsaFileReadsBackExactly) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With an error code, an absent directory gives the end iterator instead of a throw, so the list
  // stays empty and the test skips.
  for (const auto& e : std::filesystem::directory_iterator(kResfinder, ec)) {
    if (e.path().extension() == ".fsa") files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "ResFinder FASTA files not installed";
  std::sort(files.begin(), files.end());
  TempDir dir;
  std::size_t checked = 0;
  for (const auto& fsa : files) {
    const auto base = dir / fsa.stem().string();
    auto n = write_from_fasta_nucl(fsa, base, fsa.stem().string(), false);
    ASSERT_TRUE(n.ok()) << fsa << ": " << n.error().message();
    auto db = MultiVolDb::open(base.string(), false);
    ASSERT_TRUE(db.ok()) << db.error().message();
    // Just the first volume is compared, so the count checks below also require it to hold the
    // whole file.
    const auto& vol = db->volumes[0];
    // An independent reader of the same file gives the expected records.
    auto reader = base::FastxReader::open(fsa);
    base::SeqRecord rec;
    std::uint32_t oid = 0;
    while (reader.next(rec)) {
      ASSERT_LT(oid, vol.num_seqs);
      auto codes = get_nucl_seq_lsearchna(vol, oid);
      ASSERT_TRUE(codes.ok()) << codes.error().message();
      std::string text;
      for (auto c : *codes) text.push_back(kLsearchnaLetters[c]);
      std::string upper = rec.seq;
      // The text read back is upper case; the cast is needed because toupper on a negative char is
      // undefined.
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ASSERT_EQ(text, upper) << fsa << " " << rec.name;
      auto lines = parse_header(vol, oid);
      ASSERT_TRUE(lines.ok()) << lines.error().message();
      // Titles are stored without the white space around them.
      std::string title = rec.name;
      while (!title.empty() && std::isspace(static_cast<unsigned char>(title.back()))) title.pop_back();
      while (!title.empty() && std::isspace(static_cast<unsigned char>(title.front()))) title.erase(0, 1);
      ASSERT_EQ((*lines)[0].title, title);
      EXPECT_EQ((*lines)[0].seqid[0].to_fasta_str(), "gnl|LS_ORD_ID|" + std::to_string(oid));
      ++oid;
      ++checked;
    }
    EXPECT_EQ(oid, *n);
    // Catches sequences stored beyond the last record read, which the bound inside the loop can't
    // see.
    EXPECT_EQ(vol.num_seqs, *n);
  }
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace orvan::search::db
