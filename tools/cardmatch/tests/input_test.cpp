// Readers of outside input: the search XML report, card.json and the contig index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/cardmatch/card.hpp"
#include "orvan/cardmatch/lsearch_xml.hpp"
#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {
namespace {
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("cardmatch_input_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return path / name;
  }
};

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* kReport = R"(<?xml version="1.0"?>
<!DOCTYPE LsearchOutput PUBLIC "-//x//DTD x//EN" "x.dtd">
<LsearchOutput>
  <LsearchOutput_program>lsearchp</LsearchOutput_program>
  <LsearchOutput_iterations>
    <Iteration>
      <Iteration_iter-num>1</Iteration_iter-num>
      <Iteration_query-ID>Query_1</Iteration_query-ID>
      <Iteration_query-def>c1_1 # 3 # 98 # 1 # ID=1_1</Iteration_query-def>
      <Iteration_query-len>32</Iteration_query-len>
      <Iteration_hits>
        <Hit>
          <Hit_num>1</Hit_num>
          <Hit_id>gnl|LS_ORD_ID|0</Hit_id>
          <Hit_def> 1001_4001 | a &amp; b </Hit_def>
          <Hit_len>+40</Hit_len>
          <Hit_hsps>
            <Hsp>
              <Hsp_bit-score>61.2</Hsp_bit-score>
              <Hsp_evalue>NaN-ish</Hsp_evalue>
              <Hsp_query-from> -5 </Hsp_query-from>
              <Hsp_identity>-5</Hsp_identity>
              <Hsp_qseq>MK&#65;&#x41;&#X41;&#+65;&#xD800;&-1;&LT;&abcdefghij;&amp</Hsp_qseq>
              <Hsp_hseq>M<!-- a > b -->K</Hsp_hseq>
              <Hsp_midline><![CDATA[xx]]></Hsp_midline>
            </Hsp>
          </Hit_hsps>
        </Hit>
        <Hit/>
      </Iteration_hits>
    </Iteration>
    <Iteration>
      <Iteration_query-def>cut</Iteration_query-def>
      <Iteration_hits>
        <Hit><Hit_len>123456789012345678901</Hit_len>
)";

TEST(SearchXml, ReadsRecordsLeniently) {
  auto records = parse_lsearch_xml_string(kReport);
  ASSERT_EQ(records.size(), 1u);  // the cut query is not delivered
  const auto& r = records[0];
  EXPECT_EQ(r.query_id, "Query_1");
  EXPECT_EQ(r.query_def, "c1_1 # 3 # 98 # 1 # ID=1_1");
  EXPECT_EQ(r.query_len, 32u);
  ASSERT_EQ(r.alignments.size(), 2u);  // the self-closing Hit adds an empty alignment
  const auto& a = r.alignments[0];
  EXPECT_EQ(a.hit_def, " 1001_4001 | a & b ");
  EXPECT_EQ(a.hit_len, 40u);
  EXPECT_EQ(a.title(), "gnl|LS_ORD_ID|0  1001_4001 | a & b ");
  ASSERT_EQ(a.hsps.size(), 1u);
  const auto& h = a.hsps[0];
  EXPECT_DOUBLE_EQ(h.bit_score, 61.2);
  EXPECT_EQ(h.evalue, 0.0);
  EXPECT_EQ(h.query_from, -5);
  EXPECT_EQ(h.identity, 0u);
  EXPECT_EQ(h.qseq, "MKAAAA&#xD800;&-1;&LT;&abcdefghij;&amp");
  EXPECT_EQ(h.hseq, "M b -->K");
  EXPECT_EQ(h.midline, "");
  EXPECT_TRUE(r.alignments[1].hsps.empty());
}

TEST(SearchXml, MisplacedElementsAreDropped) {
  // An Hsp closed after its Hit, and a Hit closed outside any Iteration, are discarded;
  // a second Hit start discards the first one's data.
  auto records = parse_lsearch_xml_string(
      "<Hit><Hit_id>lost</Hit_id></Hit>"
      "<Iteration><Hit><Hit_id>first</Hit_id><Hit attr=\"1\"><Hit_def>second</Hit_def></Hit >"
      "<Hsp><Hsp_evalue>1</Hsp_evalue></Hsp><Hsp_evalue>2</Hsp_evalue></Iteration>");
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].alignments.size(), 1u);
  EXPECT_EQ(records[0].alignments[0].hit_id, "");
  EXPECT_EQ(records[0].alignments[0].hit_def, "second");
  EXPECT_TRUE(records[0].alignments[0].hsps.empty());
  EXPECT_TRUE(parse_lsearch_xml_string("").empty());
  EXPECT_TRUE(parse_lsearch_xml_string("<Iteration><Iteration_query-def>x").empty());
}

TEST(SearchXml, UnreadableFileNamesThePath) {
  TempDir dir;
  try {
    parse_lsearch_xml(dir.path / "absent.xml");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "lecture de " + (dir.path / "absent.xml").string());
  }
  auto bad = dir.write("bad.xml", "<Iteration>\xff</Iteration>");
  EXPECT_THROW(parse_lsearch_xml(bad), base::Error);
}

// A report of `queries` records of a few hits each, over 1 MiB from some 1,500 queries on (some 420
// with `whole` HSPs); `edit` may change each query's text (its number given). A `whole` HSP is one
// as a search writes it, which a file read checks: three texts of one character a column, counts
// and positions that fit them. The scanner's own tests need none of it, and read many reports.
std::string large_report(int queries, const std::function<void(int, std::string&)>& edit = {}, bool whole = true) {
  std::string text = "<?xml version=\"1.0\"?>\n<LsearchOutput>\n<LsearchOutput_iterations>\n";
  for (int q = 0; q < queries; ++q) {
    std::string it = "<Iteration>\n  <Iteration_query-ID>Query_" + std::to_string(q + 1) +
                     "</Iteration_query-ID>\n  <Iteration_query-def>c" + std::to_string(q) +
                     "_1 # 3 # 98 # 1 # ID=1_1</Iteration_query-def>\n  <Iteration_query-len>" +
                     std::to_string(100 + q % 50) + "</Iteration_query-len>\n  <Iteration_hits>\n";
    const std::string run(40 + q % 30, 'A');
    const int columns = 8 + static_cast<int>(run.size());
    for (int h = 0; h < 1 + q % 4; ++h) {
      it += "    <Hit>\n      <Hit_id>gnl|LS_ORD_ID|" + std::to_string(h) + "</Hit_id>\n      <Hit_def>" +
            std::to_string(1000 + h) + "_1 | a &amp; b</Hit_def>\n      <Hit_len>" + std::to_string(300 + h) +
            "</Hit_len>\n      <Hit_hsps>\n        <Hsp>\n          <Hsp_bit-score>" + std::to_string(50 + q % 7) +
            ".5</Hsp_bit-score>\n          <Hsp_evalue>1e-" + std::to_string(q % 90) +
            "</Hsp_evalue>\n          <Hsp_query-from>" + std::to_string(1 + h) + "</Hsp_query-from>\n";
      if (whole)
        it += "          <Hsp_query-to>" + std::to_string(h + columns) + "</Hsp_query-to>\n          <Hsp_hit-from>" +
              std::to_string(10 + h) + "</Hsp_hit-from>\n          <Hsp_hit-to>" + std::to_string(7 + h + columns) +
              "</Hsp_hit-to>\n          <Hsp_identity>" + std::to_string(columns - 3) +
              "</Hsp_identity>\n          <Hsp_positive>" + std::to_string(columns - 2) +
              "</Hsp_positive>\n          <Hsp_gaps>2</Hsp_gaps>\n          <Hsp_align-len>" + std::to_string(columns) +
              "</Hsp_align-len>\n";
      it += "          <Hsp_qseq>MKLVAAW&lt;" + run + "</Hsp_qseq>\n";
      if (whole) it += "          <Hsp_hseq>MKIV--W&lt;" + run + "</Hsp_hseq>\n";
      it += "          <Hsp_midline>MK+V  W" + (whole ? "&lt;" + run : std::string()) +
            "</Hsp_midline>\n        </Hsp>\n      </Hit_hsps>\n    </Hit>\n";
    }
    it += "  </Iteration_hits>\n</Iteration>\n";
    if (edit) edit(q, it);
    text += it;
  }
  return text + "</LsearchOutput_iterations>\n</LsearchOutput>\n";
}

// Every field of the records, in order, as one text.
std::string shown(const std::vector<LsearchRecord>& records) {
  std::ostringstream out;
  for (const auto& r : records) {
    out << "R|" << r.query_id << '|' << r.query_def << '|' << r.query_len << '\n';
    for (const auto& a : r.alignments) {
      out << " A|" << a.hit_id << '|' << a.hit_def << '|' << a.hit_accession << '|' << a.hit_len << '\n';
      for (const auto& h : a.hsps)
        out << "  H|" << h.bit_score << '|' << h.evalue << '|' << h.identity << '|' << h.align_len << '|'
            << h.query_from << '|' << h.query_to << '|' << h.hit_from << '|' << h.hit_to << '|' << h.qseq << '|'
            << h.hseq << '|' << h.midline << '\n';
    }
  }
  return out.str();
}

TEST(SearchXml, PiecesSideBySideGiveTheOnePassRecords) {
  // Reports well formed and not: where a piece ends inside a tag, a comment or an open query
  // or hit, the records must still be those of the one pass.
  struct Case {
    const char* name;
    std::function<void(int, std::string&)> edit;
    const char* cut_at;  // the report is cut this many bytes into this tag's first use past its middle
    std::size_t into;
  };
  const auto every = [](int k, std::function<void(std::string&)> f) {
    return [k, f](int q, std::string& it) {
      if (q % k == 0) f(it);
    };
  };
  const Case cases[] = {
      {"well formed", {}, nullptr, 0},
      {"cut inside a tag", {}, "<Hsp_evalue>", 4},
      {"cut inside a text", {}, "<Hsp_qseq>", 14},
      {"query closed early", every(7, [](std::string& it) { it.insert(it.find("<Iteration_hits>"), "</Iteration>"); }),
       nullptr, 0},
      {"hit left open", every(5, [](std::string& it) { it.erase(it.rfind("</Hit>"), 6); }), nullptr, 0},
      {"hsp left open", every(3, [](std::string& it) { it.erase(it.rfind("</Hsp>"), 6); }), nullptr, 0},
      {"query opened twice", every(11, [](std::string& it) { it.insert(0, "<Iteration><Hit>"); }), nullptr, 0},
      // A piece starting inside a comment or a tag would read a query the one pass skips.
      {"a query in a comment",
       every(2,
             [](std::string& it) {
               it.insert(0, "<!-- <Iteration><Iteration_query-def>x</Iteration_query-def></Iteration> -->");
             }),
       nullptr, 0},
      {"a query in a tag",
       every(2,
             [](std::string& it) {
               it.insert(0, "<Hit_def a=\"<Iteration><Iteration_query-def>x</Iteration_query-def></Iteration>\">");
             }),
       nullptr, 0},
      // A hit or HSP left open takes the next query's fields up to its first end tag.
      {"a hit carried over", [](int q, std::string& it) { it.erase(q % 2 ? it.find("<Hit>") : it.rfind("</Hit>"), 6); },
       nullptr, 0},
      {"an hsp carried over",
       [](int q, std::string& it) { it.erase(q % 2 ? it.find("<Hsp>") : it.rfind("</Hsp>"), 6); }, nullptr, 0},
      {"comment left open", every(997, [](std::string& it) { it += "<!-- "; }), nullptr, 0},
      {"tag left open", every(1499, [](std::string& it) { it += "<Hit"; }), nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string text = large_report(3000, c.edit, false);
    ASSERT_GT(text.size(), std::size_t{2} << 20) << c.name;
    if (c.cut_at) text.resize(text.find(c.cut_at, text.size() / 2) + c.into);
    const std::string one_pass = shown(parse_lsearch_xml_string(text));
    for (std::uint32_t threads : {2u, 3u, 8u})
      EXPECT_EQ(shown(parse_lsearch_xml_string(text, threads)), one_pass) << c.name << ", " << threads << " threads";
  }
  EXPECT_EQ(parse_lsearch_xml_string(large_report(3000, {}, false), 4).size(), 3000u);
}

TEST(SearchXml, ALargeReportNotInUtf8IsRefusedInPieces) {
  TempDir dir;
  const std::string text = large_report(3000);
  for (std::size_t at : {std::size_t{10}, text.size() / 2 + 3, text.size() - 2}) {
    std::string bad = text;
    bad[at] = '\xff';
    const fs::path path = dir.write("bad.xml", bad);
    for (std::uint32_t threads : {1u, 4u}) {
      try {
        parse_lsearch_xml(path, threads);
        ADD_FAILURE() << "accepted, byte " << at << ", " << threads << " threads";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.top(), "lecture de " + path.string());
      }
    }
  }
  const fs::path good = dir.write("good.xml", text);
  EXPECT_EQ(shown(parse_lsearch_xml(good, 4)), shown(parse_lsearch_xml_string(text)));
}

TEST(SearchXml, AReportFileMustEndWithItsClosingElement) {
  // A report cut short would read as the queries closed before the cut, the calls after it lost
  // without a word; a file of no report (empty, zeros) as a search that found nothing.
  TempDir dir;
  const std::string whole = large_report(3);
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  const std::string cut_at_last_query = whole.substr(0, whole.rfind("<Iteration>"));
  const Case cases[] = {
      {"whole", whole, true},
      {"no line end after the closing element", whole.substr(0, whole.size() - 1), true},
      {"blanks and a carriage return after it", whole.substr(0, whole.size() - 1) + " \r\n\n", true},
      {"cut between two queries", cut_at_last_query, false},
      {"cut inside the last hit", whole.substr(0, whole.rfind("<Hsp_qseq>") + 5), false},
      {"cut after the last query", whole.substr(0, whole.rfind("</LsearchOutput_iterations>")), false},
      {"cut inside the closing element", whole.substr(0, whole.size() - 3), false},
      {"something after the closing element", whole + "<Iteration>", false},
      {"empty", "", false},
      {"zeros", std::string(4096, '\0'), false},
  };
  for (const Case& c : cases) {
    const fs::path path = dir.write("report.xml", c.text);
    for (std::uint32_t threads : {1u, 4u}) {
      try {
        const auto records = parse_lsearch_xml(path, threads);
        EXPECT_TRUE(c.read) << c.name << ": accepted";
        EXPECT_EQ(records.size(), 3u) << c.name;
      } catch (const base::Error& e) {
        EXPECT_FALSE(c.read) << c.name << ": " << e.what();
        EXPECT_EQ(e.top(), "lecture de " + path.string()) << c.name;
        EXPECT_NE(e.root().find("rapport de recherche incomplet"), std::string::npos) << c.name << ": " << e.what();
      }
    }
  }
  // The cut report is refused also when it is large enough to be scanned in pieces.
  const std::string large = large_report(3000);
  const fs::path path = dir.write("large.xml", large.substr(0, large.size() / 2));
  EXPECT_THROW(parse_lsearch_xml(path, 4), base::Error);
  // The text reader stays lenient: the records closed before the cut.
  EXPECT_EQ(parse_lsearch_xml_string(cut_at_last_query).size(), 2u);
}

// One query of 12 residues against a subject of 14: residues 2 to 11 of the query over 3 to 13 of
// the subject, 11 columns with one gap, 9 identities and 10 positives.
const char* kOneHspReport = R"(<?xml version="1.0"?>
<LsearchOutput>
<LsearchOutput_iterations>
<Iteration>
  <Iteration_query-ID>Query_1</Iteration_query-ID>
  <Iteration_query-def>q1 test</Iteration_query-def>
  <Iteration_query-len>12</Iteration_query-len>
<Iteration_hits>
<Hit>
  <Hit_id>gnl|LS_ORD_ID|0</Hit_id>
  <Hit_def>1001_5001 | model_type_id: 40292 | pass_bitscore: 20 | TEM-1</Hit_def>
  <Hit_len>14</Hit_len>
  <Hit_hsps>
    <Hsp>
      <Hsp_bit-score>21.5</Hsp_bit-score>
      <Hsp_evalue>0.01</Hsp_evalue>
      <Hsp_query-from>2</Hsp_query-from>
      <Hsp_query-to>11</Hsp_query-to>
      <Hsp_hit-from>3</Hsp_hit-from>
      <Hsp_hit-to>13</Hsp_hit-to>
      <Hsp_query-frame>0</Hsp_query-frame>
      <Hsp_hit-frame>0</Hsp_hit-frame>
      <Hsp_identity>9</Hsp_identity>
      <Hsp_positive>10</Hsp_positive>
      <Hsp_gaps>1</Hsp_gaps>
      <Hsp_align-len>11</Hsp_align-len>
      <Hsp_qseq>MKV-LAAGGHH</Hsp_qseq>
      <Hsp_hseq>MKVELAAGGHR</Hsp_hseq>
      <Hsp_midline>MKV LAAGGH+</Hsp_midline>
    </Hsp>
  </Hit_hsps>
</Hit>
</Iteration_hits>
</Iteration>
</LsearchOutput_iterations>
</LsearchOutput>
)";

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(SearchXml, AReportFileWithAnHspNoSearchWritesIsRefused) {
  // Damage inside an HSP (a piece of an aligned text lost or doubled, a number changed) read as it
  // stands gave hits of more than 100 % identity and calls at places the sequences do not have.
  TempDir dir;
  struct Case {
    const char* name;
    std::string from, to;           // the report with `from` replaced by `to`
    std::string problem;            // empty: read
    const char* program = nullptr;  // the search named at the report's head
    const char* where = ", sujet \"gnl|LS_ORD_ID|0\", HSP n° 1";
  };
  const std::string not_unsigned = " n'est pas un entier positif ou nul sur 64 bits";
  const std::string not_real = " : un score en bits ou une e-value est un nombre fini positif ou nul";
  const std::string not_framed = " : cette recherche ne lit pas ce côté en cadres (0 attendu)";
  // The query read backwards in frame -2, the subject in frame -3: each a search of its own may write,
  // their positions in bases (the 10 residues of the query, the 11 of the subject).
  const std::string spans =
      "<Hsp_query-from>2</Hsp_query-from>\n      <Hsp_query-to>11</Hsp_query-to>\n      "
      "<Hsp_hit-from>3</Hsp_hit-from>\n      <Hsp_hit-to>13</Hsp_hit-to>\n      <Hsp_query-frame>0</Hsp_query-frame>\n"
      "      <Hsp_hit-frame>0<";
  const std::string query_reverse =
      "<Hsp_query-from>31</Hsp_query-from>\n      <Hsp_query-to>2</Hsp_query-to>\n      "
      "<Hsp_hit-from>3</Hsp_hit-from>\n      <Hsp_hit-to>13</Hsp_hit-to>\n      <Hsp_query-frame>-2</Hsp_query-frame>\n"
      "      <Hsp_hit-frame>0<";
  const std::string hit_reverse =
      "<Hsp_query-from>2</Hsp_query-from>\n      <Hsp_query-to>11</Hsp_query-to>\n      "
      "<Hsp_hit-from>35</Hsp_hit-from>\n      <Hsp_hit-to>3</Hsp_hit-to>\n      <Hsp_query-frame>0</Hsp_query-frame>\n"
      "      <Hsp_hit-frame>-3<";
  // A translated query's 10 residues in a frame of its own: forwards on 3..32, backwards on 32..3.
  const auto query_in_frame = [](int frame) {
    const bool back = frame < 0;
    return std::string("<Hsp_query-from>") + (back ? "32" : "3") + "</Hsp_query-from>\n      <Hsp_query-to>" +
           (back ? "3" : "32") +
           "</Hsp_query-to>\n      <Hsp_hit-from>3</Hsp_hit-from>\n      <Hsp_hit-to>13</Hsp_hit-to>\n      "
           "<Hsp_query-frame>" +
           std::to_string(frame) + "</Hsp_query-frame>\n      <Hsp_hit-frame>0<";
  };
  const std::string both_reverse =
      "<Hsp_query-from>2</Hsp_query-from>\n      <Hsp_query-to>11</Hsp_query-to>\n      "
      "<Hsp_hit-from>13</Hsp_hit-from>\n      <Hsp_hit-to>3</Hsp_hit-to>\n      <Hsp_query-frame>1</Hsp_query-frame>\n"
      "      <Hsp_hit-frame>-1<";
  const Case cases[] = {
      {"as a search writes it", "", "", ""},
      {"as many identities as columns", "<Hsp_identity>9<", "<Hsp_identity>11<", ""},
      {"more identities than columns", "<Hsp_identity>9<", "<Hsp_identity>12<",
       "12 identités pour une longueur d'alignement de 11"},
      {"more positives than columns", "<Hsp_positive>10<", "<Hsp_positive>12<",
       "12 positifs pour une longueur d'alignement de 11"},
      {"more gaps than columns", "<Hsp_gaps>1<", "<Hsp_gaps>40<", "40 gaps pour une longueur d'alignement de 11"},
      {"a piece of the aligned query lost", "MKV-LAAGGHH<", "MKV-LHH<",
       "textes alignés de 7 (requête), 11 (sujet) et 11 (ligne médiane) caractères pour une longueur d'alignement de "
       "11"},
      {"a piece of the midline doubled", "MKV LAAGGH+", "MKV LAAGGHGGH+",
       "textes alignés de 11 (requête), 11 (sujet) et 14 (ligne médiane) caractères pour une longueur d'alignement "
       "de 11"},
      {"texts shorter than the alignment", "<Hsp_align-len>11<", "<Hsp_align-len>12<",
       "textes alignés de 11 (requête), 11 (sujet) et 11 (ligne médiane) caractères pour une longueur d'alignement "
       "de 12"},
      // A letter the search could not read is written as one replacement character of three bytes.
      {"a column of three bytes in each text", "MKV", "M\xef\xbf\xbdV", ""},
      {"the query up to its last residue", "<Hsp_query-to>11<", "<Hsp_query-to>12<", ""},
      {"the query past its last residue", "<Hsp_query-to>11<", "<Hsp_query-to>13<",
       "positions 2..13 de la requête hors de sa longueur (12)"},
      {"the query from residue 0", "<Hsp_query-from>2<", "<Hsp_query-from>0<",
       "positions 0..11 de la requête hors de sa longueur (12)"},
      {"no query length", "<Iteration_query-len>12</Iteration_query-len>", "",
       "positions 2..11 de la requête hors de sa longueur (0)"},
      {"the subject past its last residue", "<Hsp_hit-to>13<", "<Hsp_hit-to>15<",
       "positions 3..15 du sujet hors de sa longueur (14)"},
      {"the subject backwards on its forward strand", "<Hsp_hit-from>3</Hsp_hit-from>\n      <Hsp_hit-to>13<",
       "<Hsp_hit-from>13</Hsp_hit-from>\n      <Hsp_hit-to>3<",
       "positions 13..3 du sujet à rebours sur un brin lu à l'endroit (cadre 0)"},
      // A nucleotide search's hit on the reverse strand runs from its end back.
      {"the subject backwards on its reverse strand",
       "<Hsp_hit-from>3</Hsp_hit-from>\n      <Hsp_hit-to>13</Hsp_hit-to>\n      <Hsp_query-frame>0</Hsp_query-frame>\n"
       "      <Hsp_hit-frame>0<",
       "<Hsp_hit-from>13</Hsp_hit-from>\n      <Hsp_hit-to>3</Hsp_hit-to>\n      "
       "<Hsp_query-frame>-1</Hsp_query-frame>\n"
       "      <Hsp_hit-frame>-1<",
       ""},
      {"the query backwards on its forward strand", "<Hsp_query-from>2</Hsp_query-from>\n      <Hsp_query-to>11<",
       "<Hsp_query-from>11</Hsp_query-from>\n      <Hsp_query-to>2<",
       "positions 11..2 de la requête à rebours sur un brin lu à l'endroit (cadre 0)"},
      // Numbers no search writes: not numbers, negative, past 64 bits, not finite.
      {"an identity that is no number", "<Hsp_identity>9<", "<Hsp_identity>abc<",
       "Hsp_identity \"abc\"" + not_unsigned},
      {"a negative identity", "<Hsp_identity>9<", "<Hsp_identity>-1<", "Hsp_identity \"-1\"" + not_unsigned},
      {"a fractional identity", "<Hsp_identity>9<", "<Hsp_identity>8.5<", "Hsp_identity \"8.5\"" + not_unsigned},
      {"an identity past 64 bits", "<Hsp_identity>9<", "<Hsp_identity>99999999999999999999999<",
       "Hsp_identity \"99999999999999999999999\"" + not_unsigned},
      {"a query end past 64 bits", "<Hsp_query-to>11<", "<Hsp_query-to>99999999999999999999999<",
       "Hsp_query-to \"99999999999999999999999\" n'est pas un entier sur 64 bits"},
      {"a gap count that is no number", "<Hsp_gaps>1<", "<Hsp_gaps>1x<", "Hsp_gaps \"1x\"" + not_unsigned},
      {"a frame that is no number", "<Hsp_hit-frame>0<", "<Hsp_hit-frame><",
       "Hsp_hit-frame \"\" n'est pas un entier sur 64 bits"},
      {"a negative bit score", "<Hsp_bit-score>21.5<", "<Hsp_bit-score>-50<", "Hsp_bit-score -50" + not_real},
      {"an infinite bit score", "<Hsp_bit-score>21.5<", "<Hsp_bit-score>inf<", "Hsp_bit-score inf" + not_real},
      {"a bit score that is no number", "<Hsp_bit-score>21.5<", "<Hsp_bit-score>21,5<",
       "Hsp_bit-score \"21,5\" n'est pas un nombre"},
      {"an e-value of 0", "<Hsp_evalue>0.01<", "<Hsp_evalue>0<", ""},
      {"a tiny e-value", "<Hsp_evalue>0.01<", "<Hsp_evalue>1e-180<", ""},
      {"an e-value that is not a number", "<Hsp_evalue>0.01<", "<Hsp_evalue>nan<", "Hsp_evalue nan" + not_real},
      {"a negative e-value", "<Hsp_evalue>0.01<", "<Hsp_evalue>-1<", "Hsp_evalue -1" + not_real},
      {"a query length that is no number", "<Iteration_query-len>12<", "<Iteration_query-len>twelve<",
       "Iteration_query-len \"twelve\"" + not_unsigned, nullptr, ""},
      {"a negative subject length", "<Hit_len>14<", "<Hit_len>-14<", "Hit_len \"-14\"" + not_unsigned, nullptr,
       ", sujet \"gnl|LS_ORD_ID|0\""},
      // Frames: -3 to 3, and 0 on a side the search does not read in frames.
      {"a frame past 3", "<Hsp_query-frame>0<", "<Hsp_query-frame>9<", "Hsp_query-frame 9 hors des cadres -3 à 3"},
      {"a protein search's query in a frame", "<Hsp_query-frame>0<", "<Hsp_query-frame>9<",
       "Hsp_query-frame 9" + not_framed, "lsearchp"},
      {"a protein search's subject in a frame", "<Hsp_hit-frame>0<", "<Hsp_hit-frame>1<",
       "Hsp_hit-frame 1" + not_framed, "lsearchp"},
      {"a translated query backwards in its frame", spans, query_reverse, "", "lsearchx"},
      // The last frame on each strand is read, the one past it refused.
      {"a translated query in frame 3", spans, query_in_frame(3), "", "lsearchx"},
      {"a translated query in frame -3", spans, query_in_frame(-3), "", "lsearchx"},
      {"a translated query in frame 4", spans, query_in_frame(4), "Hsp_query-frame 4 hors des cadres -3 à 3",
       "lsearchx"},
      {"a translated query in frame -4", spans, query_in_frame(-4), "Hsp_query-frame -4 hors des cadres -3 à 3",
       "lsearchx"},
      {"a translated query search's subject in a frame", spans, hit_reverse, "Hsp_hit-frame -3" + not_framed,
       "lsearchx"},
      {"a translated subject backwards in its frame", spans, hit_reverse, "", "tlsearchn"},
      {"a translated subject search's query in a frame", spans, query_reverse, "Hsp_query-frame -2" + not_framed,
       "tlsearchn"},
      {"a nucleotide search's reverse strand", spans, both_reverse, "", "lsearchn"},
      // A search that prints the texts it aligned marks each identity in the midline.
      {"as a protein search writes it", "", "", "", "lsearchp"},
      {"an identity the midline does not mark", "<Hsp_identity>9<", "<Hsp_identity>8<",
       "Hsp_identity 8 pour 9 identités marquées dans Hsp_midline", "lsearchp"},
      {"one identity more than the midline marks", "<Hsp_identity>9<", "<Hsp_identity>10<",
       "Hsp_identity 10 pour 9 identités marquées dans Hsp_midline", "lsearchp"},
      {"an identity count of a report naming no search", "<Hsp_identity>9<", "<Hsp_identity>8<", ""},
      // The two spans hold the columns less the gaps: 10 residues of the query, 11 of the subject.
      {"a query start moved in a protein search's report", "<Hsp_query-from>2<", "<Hsp_query-from>3<",
       "positions 3..11 de la requête et 3..13 du sujet pour 11 colonnes dont 1 gaps", "lsearchp"},
      {"a gap count changed in a protein search's report", "<Hsp_gaps>1<", "<Hsp_gaps>2<",
       "positions 2..11 de la requête et 3..13 du sujet pour 11 colonnes dont 2 gaps", "lsearchp"},
      // The three texts agree column by column; a query's own digits stand where it differs.
      {"a digit in the query where it matches", "MKV-LAAGGHH<", "MKV-L7AGGHH<",
       "colonne 6 : Hsp_qseq \"7\", Hsp_hseq \"A\" et Hsp_midline \"A\" ne s'accordent pas"},
      {"a digit in the query where it differs", "MKV-LAAGGHH<", "MKV-LAAGGH7<", ""},
      {"a midline letter of one text only", "MKV LAAGGH+", "MKV LAAGGHR",
       "colonne 11 : Hsp_qseq \"H\", Hsp_hseq \"R\" et Hsp_midline \"R\" ne s'accordent pas"},
      {"a blank where the texts match", "MKV LAAGGH+", "MKV LAA GH+",
       "colonne 8 : Hsp_qseq \"G\", Hsp_hseq \"G\" et Hsp_midline \" \" ne s'accordent pas"},
  };
  for (const Case& c : cases) {
    std::string text = c.from.empty() ? std::string(kOneHspReport) : replaced(kOneHspReport, c.from, c.to);
    ASSERT_NE(text, c.from.empty() ? "" : kOneHspReport) << c.name;
    if (c.program)
      text = replaced(
          text, "<LsearchOutput>\n",
          "<LsearchOutput>\n  <LsearchOutput_program>" + std::string(c.program) + "</LsearchOutput_program>\n");
    // A translated side's length counts bases.
    const std::string_view program = c.program ? c.program : "";
    if (program == "lsearchx") text = replaced(text, "<Iteration_query-len>12<", "<Iteration_query-len>36<");
    if (program == "tlsearchn") text = replaced(text, "<Hit_len>14<", "<Hit_len>42<");
    const fs::path path = dir.write("report.xml", text);
    try {
      const auto records = parse_lsearch_xml(path);
      EXPECT_TRUE(c.problem.empty()) << c.name << ": accepted";
      ASSERT_EQ(records.size(), 1u) << c.name;
      ASSERT_EQ(records[0].alignments.size(), 1u) << c.name;
      EXPECT_EQ(records[0].alignments[0].hsps.size(), 1u) << c.name;
    } catch (const base::Error& e) {
      EXPECT_FALSE(c.problem.empty()) << c.name << ": " << e.what();
      EXPECT_EQ(e.top(), "lecture de " + path.string()) << c.name;
      EXPECT_EQ(e.root(),
                "rapport de recherche endommagé : requête n° 1 \"q1\"" + std::string(c.where) + " : " + c.problem)
          << c.name;
    }
    // The text reader stays lenient.
    EXPECT_EQ(parse_lsearch_xml_string(text).size(), 1u) << c.name;
  }
  // In a report large enough to be read in pieces, the damaged HSP is named by its query.
  const std::string large = large_report(3000, [](int q, std::string& it) {
    if (q == 2500) it.erase(it.find("<Hsp_qseq>") + 12, 3);
  });
  const fs::path path = dir.write("large.xml", large);
  for (std::uint32_t threads : {1u, 4u}) {
    try {
      parse_lsearch_xml(path, threads);
      ADD_FAILURE() << "accepted, " << threads << " threads";
    } catch (const base::Error& e) {
      EXPECT_EQ(
          e.root().rfind("rapport de recherche endommagé : requête n° 2501 \"c2500_1\", sujet \"gnl|LS_ORD_ID|0\", "
                         "HSP n° 1 : textes alignés de ",
                         0),
          0u)
          << e.what();
    }
  }
}

TEST(SearchXml, AnIdentityCountIsReadOnlyWhenItIsTheMidlinesMarks) {
  // The protein search's report of a TEM-1 query: its third subject, KPC-2, aligned over 228
  // columns of which the midline marks 102. One identity more is no more than the columns, so
  // only the marks tell it from the search's count.
  TempDir dir;
  const std::string report =
      read_whole(fs::path(ORVAN_TEST_DIR) / "tests/fuzz/corpus/cardmatch_report_fuzz/protein-search.xml");
  ASSERT_NE(report.find("<Hsp_identity>102<"), std::string::npos);
  const std::string where =
      "rapport de recherche endommagé : requête n° 1 \"q1\", sujet \"gnl|LS_ORD_ID|1\", HSP n° 1 : ";
  const struct {
    const char* identity;
    std::string problem;  // empty: read
  } cases[] = {
      {"102", ""},
      {"103", "Hsp_identity 103 pour 102 identités marquées dans Hsp_midline"},
      {"101", "Hsp_identity 101 pour 102 identités marquées dans Hsp_midline"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.write(
        "report.xml", replaced(report, "<Hsp_identity>102<", "<Hsp_identity>" + std::string(c.identity) + "<"));
    try {
      const auto records = parse_lsearch_xml(path);
      EXPECT_TRUE(c.problem.empty()) << c.identity << ": accepted";
      ASSERT_EQ(records.size(), 1u);
      ASSERT_GE(records[0].alignments.size(), 3u);
      EXPECT_EQ(records[0].alignments[2].hsps.at(0).identity, 102u);
    } catch (const base::Error& e) {
      EXPECT_EQ(e.root(), where + c.problem) << c.identity;
    }
  }
}

// kOneHspReport with the head protscan writes, its database path `db` as written there.
std::string with_protscan_head(const std::string& db) {
  return replaced(kOneHspReport, "<LsearchOutput>\n",
                  "<LsearchOutput>\n  <LsearchOutput_program>lsearchp</LsearchOutput_program>\n"
                  "  <LsearchOutput_version>protscan 0.4.1</LsearchOutput_version>\n"
                  "  <LsearchOutput_db>" +
                      db +
                      "</LsearchOutput_db>\n  <LsearchOutput_query-ID>Query_1</LsearchOutput_query-ID>\n"
                      "  <LsearchOutput_query-def>q1 test</LsearchOutput_query-def>\n"
                      "  <LsearchOutput_query-len>12</LsearchOutput_query-len>\n");
}

TEST(SearchXml, TheDatabasePathIsReadAsTheProteinAlignerWritesIt) {
  // protscan writes the database path unescaped: a folder named "w<1>&b" put a tag in the head,
  // and the report was refused as damaged. Any path reads as the plain one does; damage is still
  // refused, in the head and after it.
  TempDir dir;
  const std::string plain = "/data/localDB/protein.db.psdb";
  const std::string expected = shown(parse_lsearch_xml(dir.write("plain.xml", with_protscan_head(plain))));
  ASSERT_NE(expected.find("H|21.5|"), std::string::npos);
  struct Case {
    const char* name;
    std::string db;
  };
  const Case sound[] = {
      {"a tag and an ampersand", "/w<1>&b/localDB/protein.db.psdb"},
      {"the element's end tag over two folders", "/x</LsearchOutput_db>y/localDB/protein.db.psdb"},
      {"a line end and the end tag", "/x\n</LsearchOutput_db>\ny/localDB/protein.db.psdb"},
      {"a query's tag and an entity", "/<Iteration>&lt;/<Hit>/protein.db.psdb"},
      {"a comment and a declaration opened", "/<!--/<?x/<![CDATA[/protein.db.psdb"},
      {"a lone <", "/a<b/protein.db.psdb"},
  };
  for (const Case& c : sound) {
    const std::string text = with_protscan_head(c.db);
    try {
      EXPECT_EQ(shown(parse_lsearch_xml(dir.write("report.xml", text))), expected) << c.name;
    } catch (const base::Error& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
    EXPECT_EQ(shown(parse_lsearch_xml_string(text)), expected) << c.name;
  }
  // Damaged: the element's end tag, the head's next element, or a tag after the head.
  const struct {
    const char* name;
    std::string db, from, to, problem;
  } damaged[] = {
      {"the end tag damaged", plain, "</LsearchOutput_db>", "</LsearchOutput_dX>",
       "ligne 5 : balise de fin \"LsearchOutput_dX\" où \"LsearchOutput_db\" se ferme"},
      {"the end tag damaged after a tag", "/w<1>&b/db", "</LsearchOutput_db>", "</LsearchOutput_dX>",
       "ligne 5 : balise de fin \"LsearchOutput_dX\" où \"1\" se ferme"},
      {"the next element damaged", "/w<1>&b/db", "<LsearchOutput_query-ID>", "<LsearchOutput_query-IX>",
       "ligne 5 : balise de fin \"LsearchOutput_db\" où \"1\" se ferme"},
      {"a hit's end tag damaged", "/w<1>&b/db", "</Hit>", "</Hi>",
       "ligne 38 : balise de fin \"Hi\" où \"Hit\" se ferme"},
  };
  for (const auto& c : damaged) {
    const std::string text = replaced(with_protscan_head(c.db), c.from, c.to);
    try {
      parse_lsearch_xml(dir.write("report.xml", text));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.root(), "rapport de recherche endommagé : " + c.problem) << c.name;
    }
  }
  // Read in pieces, a report whose path holds a query's tags gives the one pass's records.
  std::string large = large_report(3000);
  large.replace(large.find("<LsearchOutput_iterations>"), 0,
                "<LsearchOutput_db>/<Iteration><Hit>/</Iteration>/db</LsearchOutput_db>\n"
                "<LsearchOutput_query-ID>Query_1</LsearchOutput_query-ID>\n");
  const fs::path path = dir.write("large.xml", large);
  const std::string one_pass = shown(parse_lsearch_xml(path));
  EXPECT_EQ(parse_lsearch_xml(path).size(), 3000u);
  for (std::uint32_t threads : {2u, 8u}) EXPECT_EQ(shown(parse_lsearch_xml(path, threads)), one_pass) << threads;
}

TEST(SearchXml, AReportWhoseElementsDoNotNestIsRefused) {
  // The scanner passes over what it does not know: one tag's name damaged lost a query or a hit,
  // or joined two, and the report read as a search that found less.
  TempDir dir;
  struct Case {
    const char* name;
    std::string from, to;
    std::string problem;  // empty: read
  };
  const Case cases[] = {
      {"as a search writes it", "", "", ""},
      {"a query's start tag damaged", "<Iteration>", "<Iterat\ton>",
       "ligne 34 : balise de fin \"Iteration\" où \"Iterat\" se ferme"},
      {"a hit's end tag damaged", "</Hit>", "</Hi>", "ligne 32 : balise de fin \"Hi\" où \"Hit\" se ferme"},
      {"an end tag without its >", "</Iteration_hits>", "</Iteration_hits;",
       "ligne 33 : balise de fin "
       "\"Iteration_hits;\\n</Iteration\" où "
       "\"Iteration_hits\" se ferme"},
      {"an HSP never closed", "    </Hsp>\n", "", "ligne 30 : balise de fin \"Hit_hsps\" où \"Hsp\" se ferme"},
      {"an empty tag", "<Hit_hsps>", "<>", "ligne 13 : balise vide « <> »"},
      {"the report opened twice", "<LsearchOutput>\n", "<LsearchOutput>\n<LsearchOutput>\n",
       "élément \"LsearchOutput\" de la ligne 2 jamais fermé"},
      {"the report closed twice", "</LsearchOutput>\n", "</LsearchOutput>\n</LsearchOutput>\n",
       "ligne 37 : balise de fin \"LsearchOutput\" sans élément ouvert"},
      {"a self-closing element", "<Hit_len>", "<Hit_accession/><Hit_len>", ""},
  };
  for (const Case& c : cases) {
    const std::string text = c.from.empty() ? std::string(kOneHspReport) : replaced(kOneHspReport, c.from, c.to);
    const fs::path path = dir.write("report.xml", text);
    try {
      parse_lsearch_xml(path);
      EXPECT_TRUE(c.problem.empty()) << c.name << ": accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "lecture de " + path.string()) << c.name;
      EXPECT_EQ(e.root(), "rapport de recherche endommagé : " + c.problem) << c.name;
    }
  }
}

TEST(SearchXml, ACompressedReportIsNamedAsSuch) {
  TempDir dir;
  // A compressed report is named as such, not as text that is not UTF-8.
  std::string packed;
  base::gzip_member(kOneHspReport, 6, packed);
  auto gz = dir.write("report.xml.gz", packed);
  try {
    parse_lsearch_xml(gz);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "lecture de " + gz.string());
    EXPECT_EQ(e.root(),
              "fichier compressé (gzip) : cardmatch lit des fichiers non compressés (décompressez-le d'abord)");
  }
}

TEST(CardLookups, PathsAndDocuments) {
  Json doc = Json::parse(R"({"a": {"b": 1}, "arr": [{"b": 2}], "s": "x"})");
  EXPECT_EQ(str_path(doc, {}), &doc);
  ASSERT_TRUE(str_path(doc, {"a", "b"}));
  EXPECT_EQ(*str_path(doc, {"a", "b"}), 1);
  EXPECT_FALSE(get_str(doc, {"a", "b"}));
  EXPECT_FALSE(str_path(doc, {"arr", "0", "b"}));
  EXPECT_FALSE(str_path(doc, {"s", "b"}));
  EXPECT_EQ(get_str(doc, {"s"}), "x");
  InMemoryCard array = InMemoryCard::from_json("[1, 2]");
  EXPECT_FALSE(array.model("0"));
  InMemoryCard card = InMemoryCard::from_json(R"({"1": {"model_sequences": {"sequence": {"7": {"k": 1}}}}, "2": {}})");
  EXPECT_TRUE(card.model("1"));
  EXPECT_FALSE(card.model("3"));
  EXPECT_TRUE(card.sequence("1", "7"));
  EXPECT_FALSE(card.sequence("1", "8"));
  EXPECT_FALSE(card.sequence("2", "7"));
}

TEST(CardJson, LoadsCountsAndRefuses) {
  TempDir dir;
  auto ok = dir.write("card.json", R"({"_metadata": {}, "0012": {"model_param": {"lsearchp_bit_score":
      {"param_value": 500}, "snp": {"param_value": {"b": "S80I", "a": 3, "c": "D87N"}}}}, "7": {}, "x1": {}})");
  CardJson card = CardJson::load(ok);
  EXPECT_EQ(card.len(), 2u);
  EXPECT_FALSE(card.is_empty());
  EXPECT_FALSE(model_param_value(*card.model("0012"), "lsearchp_bit_score"));
  EXPECT_EQ(snp_list(*card.model("0012")), (std::vector<std::string>{"S80I", "D87N"}));
  EXPECT_TRUE(CardJson::load(dir.write("empty.json", "{}")).is_empty());
  try {
    CardJson::load(dir.write("array.json", "[]"));
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "card.json : la racine doit être un objet");
  }
  try {
    CardJson::load(dir.write("nothing.json", ""));
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "parsing de " + (dir.path / "nothing.json").string());
  }
  try {
    CardJson::load(dir.path / "absent.json");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "ouverture de " + (dir.path / "absent.json").string());
  }
}

TEST(ContigIndex, ReadsEveryRecordWhateverTheWidthOfItsLines) {
  // The index took a record whose lines were not all of its first line's width for a damaged file
  // ("Line length of fasta file is not consistent!"), and every Strict hit on the contigs that
  // needed it was dropped with the run reported done. It now reads the bases as the gene caller
  // and the contigs' search read them: any widths, blank lines, lines before the first header
  // left out, blanks inside a line no bases.
  struct Case {
    std::string content;
    std::string a, b;  // the bases of records a and b
  };
  const std::string l60(60, 'A'), l20(20, 'C');
  const Case cases[] = {
      {">a\n" + l60 + "\n" + l60 + "\n" + l20 + "\n>b\nAC\n", l60 + l60 + l20, "AC"},
      {">a\n" + l60 + "\n" + l20 + "\n" + l60 + "\n>b\nAC", l60 + l20 + l60, "AC"},
      {">a\n" + l60 + "A\n" + l60.substr(1) + "\n" + l20 + "\n>b\nAC\n", l60 + l60 + l20, "AC"},
      {">a desc\n" + l60 + "\n\n" + l20 + "\n\n>b\n\nAC\n", l60 + l20, "AC"},
      {"ACGT\n>a\nAC GT\tA\n>b x y\nAC\n", "ACGTA", "AC"},
  };
  // Lines ending in lone CRs (old Mac files) or CR LFs are read as with LFs.
  for (const auto& c : cases)
    for (const std::string end : {"\n", "\r", "\r\n"}) {
      std::string content;
      for (const char ch : c.content) content += ch == '\n' ? end : std::string(1, ch);
      FaidxIndex idx = build_faidx_index(content, "f.fa");
      ASSERT_FALSE(idx.error) << *idx.error << ": " << ::testing::PrintToString(content);
      EXPECT_EQ(idx.sequences.size(), 2u) << ::testing::PrintToString(content);
      EXPECT_EQ(idx.sequences.at("a"), c.a) << ::testing::PrintToString(content);
      EXPECT_EQ(idx.sequences.at("b"), c.b) << ::testing::PrintToString(content);
    }
  for (const std::string text :
       {">a desc\r\nACGT\r\nAC\r\n>b\nTT", ">a desc\rACGT\rAC\r>b\rTT\r", ">a desc\r\r\nACGT\r\r\nAC\r\r\n>b\nTT"}) {
    FaidxIndex idx = build_faidx_index(text, "f.fa");
    ASSERT_FALSE(idx.error) << *idx.error;
    EXPECT_EQ(idx.sequences.at("a"), "ACGTAC");
    EXPECT_EQ(idx.sequences.at("b"), "TT");
  }
}

TEST(ContigIndex, ARecordItCannotReadIsNamedByFileAndLine) {
  struct Case {
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {">a\nAC\n>   \nAC\n", "Bad sequence name >    at line 2. (f.fa)"},
      {">a x\nAC\n\n>a\nGT\n", "Duplicate key \"a\" (f.fa)"},
      {">a\nAC\n>b\nA\n>a\nGT\n>b\nC\n", "Duplicate key \"a\" (f.fa)"},
      {">a\nAC\n>a\nGT\n> \nC\n", "Bad sequence name >  at line 4. (f.fa)"},
      {">a\nAC\nA\x01GT\n", "f.fa: record 1 (line 3): binary byte 0x01 (not FASTA or FASTQ text)"},
      {"",
       "The FASTA file f.fa does not contain a valid sequence. Check that sequence definition lines start with '>'."},
      {"ACGT\n",
       "The FASTA file f.fa does not contain a valid sequence. Check that sequence definition lines start with '>'."},
  };
  for (const auto& c : cases) {
    FaidxIndex idx = build_faidx_index(c.content, "f.fa");
    EXPECT_EQ(idx.error.value_or(""), c.error) << ::testing::PrintToString(c.content);
    EXPECT_TRUE(idx.sequences.empty());
  }
  // Such a file, or one that cannot be read, ends the run that asks for a region of it.
  TempDir dir;
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"dup.fa", ">a\nAC\n>a\nGT\n"},
                                   {"absent.fa", ""}}) {
    const fs::path fasta = name == "absent.fa" ? dir.path / name : dir.write(name, text);
    FastaPartSequence src(fasta, false);
    for (int ask = 0; ask < 2; ++ask) {
      try {
        src.part_sequence("a", 1, 2, 0, "+");
        ADD_FAILURE() << name << ": no failure";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.top(), "lecture des contigs autour des ORF") << name;
        EXPECT_NE(e.chain().find(fasta.string()), std::string::npos) << e.chain();
        if (name == "dup.fa") {
          EXPECT_EQ(e.root(), "Duplicate key \"a\" (" + fasta.string() + ")");
        }
      }
    }
  }
}

TEST(ContigIndex, FetchesRegions) {
  TempDir dir;
  std::string seq;
  for (int i = 0; i < 40; ++i) seq += "ACGTACGTAC";
  auto fasta = dir.write("c.fa", ">NODE_1_length_500\n" + seq + "\n>plain\nACGT\n");
  FastaPartSequence src(fasta, false);
  auto up = src.part_sequence("NODE_1_length_500", 10, 100, 30, "+");
  ASSERT_TRUE(up.part);
  EXPECT_EQ(up.part->start, 1);
  EXPECT_EQ(up.part->end, 9);
  EXPECT_EQ(up.part->sequence, seq.substr(0, 9));
  auto down = src.part_sequence("NODE_1_length_500", 10, 300, 30, "-");
  EXPECT_EQ(down.part->start, 301);
  EXPECT_EQ(down.part->end, 330);
  EXPECT_EQ(down.part->sequence, seq.substr(300, 30));
  auto past = src.part_sequence("plain", 3, 10, 0, "+");
  EXPECT_EQ(past.part->sequence, "GT");
  EXPECT_EQ(past.part->end, 10);
  EXPECT_EQ(src.part_sequence("plain", 1, 2, 0, "x").error, "cannot unpack non-iterable NoneType object");
  EXPECT_EQ(src.part_sequence("nope", 1, 2, 0, "+").error,
            "Requested rname nope does not exist! Please check your FASTA file.");
  EXPECT_EQ(src.part_sequence("plain", 0, 2, 0, "+").error, "Requested start coordinate must be greater than 1.");

  FastaPartSequence compat(fasta, true);
  EXPECT_EQ(compat.part_sequence("NODE_1_length_500", 1, 2, 0, "+").error,
            "Requested rname NODE_1_length does not exist! Please check your FASTA file.");
  EXPECT_EQ(compat.part_sequence("plainx", 1, 2, 0, "+").part->sequence, "AC");

}

}  // namespace
}  // namespace orvan::cardmatch
