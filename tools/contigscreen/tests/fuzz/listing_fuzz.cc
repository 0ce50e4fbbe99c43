// Fuzzing of the database listing over a damaged database: one database is set up once, then
// each input replaces one of its volume files (index, sequences or headers) and the folder is
// listed. The listing either fails and writes nothing, or writes the header and one
// well-formed row; with the SHA-256 records in place, any changed file must make it fail.
//
// Input: one byte (bits 0-1: the file replaced, bit 2: keep the records), then the file's new
// content.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/contigscreen/database.hpp"
#include "orvan/contigscreen/sink.hpp"

namespace cs = orvan::contigscreen;
namespace fs = std::filesystem;
using orvan::fuzz::read_file;
using orvan::fuzz::require;
using orvan::fuzz::ScratchFolder;
using orvan::fuzz::write_file;

namespace {

constexpr const char* kGenes =
    ">ncbi~~~blaSHV-1~~~ACC1~~~BETA-LACTAM class A beta-lactamase\n"
    "ATGCGTTATATTCGCCTGTGTATTATCTCCCTGTTAGCCACCCTGCCGCTGGCGGTACACGCCAGCCCGCAGCCGCTTGAG\n"
    ">geneB efflux\nACGTNNNNRYACGTACGGTTTTGGGGCCCCAAAA\n";
constexpr const char* kExts[3] = {"nin", "nsq", "nhr"};

struct Fixture {
  ScratchFolder scratch{"orvan-listing-fuzz-"};
  fs::path datadir = scratch.path();
  fs::path files[6];  // the volume files, then their records
  std::string original[6];
  fs::path set_path;  // the record of the whole set
  std::string set_record;
  std::string listing;
  Fixture() {
    fs::create_directories(datadir / "genes");
    write_file(datadir / "genes/sequences", std::string_view(kGenes));
    cs::StringSink setup;
    cs::database::setup(datadir, setup);
    for (int i = 0; i < 3; ++i) {
      files[i] = datadir / "genes" / (std::string("sequences.") + kExts[i]);
      files[i + 3] = files[i].native() + ".sha256";
    }
    for (int i = 0; i < 6; ++i) original[i] = read_file(files[i]);
    set_path = files[0].native() + ".set.sha256";
    set_record = read_file(set_path);
    cs::StringSink out;
    cs::database::list(datadir, out);
    listing = out.text();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const int which = (data[0] & 3) % 3;
  const bool records = data[0] & 4;
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  for (int i = 0; i < 3; ++i) write_file(f.files[i], i == which ? content : std::string_view(f.original[i]));
  for (int i = 3; i < 6; ++i) {
    std::error_code ec;
    if (records) {
      write_file(f.files[i], f.original[i]);
    } else {
      fs::remove(f.files[i], ec);
    }
  }
  // Without records the structure alone is tried: the set's record goes too.
  if (records) {
    write_file(f.set_path, std::string_view(f.set_record));
  } else {
    std::error_code ec;
    fs::remove(f.set_path, ec);
  }

  cs::StringSink out;
  try {
    cs::database::list(f.datadir, out);
  } catch (const orvan::base::Error&) {
    require(out.text().empty());
    return 0;
  }
  if (records) require(content == f.original[which] && out.text() == f.listing);
  // The header and one row of four fields, the count in decimal.
  const std::string& text = out.text();
  const std::string header = "DATABASE\tSEQUENCES\tDBTYPE\tDATE\n";
  require(text.rfind(header, 0) == 0);
  const std::string_view row = std::string_view(text).substr(header.size());
  require(!row.empty() && row.back() == '\n' && row.find('\n') == row.size() - 1);
  require(std::count(row.begin(), row.end(), '\t') >= 3);
  require(row.rfind("genes\t", 0) == 0);
  const std::string_view count = row.substr(6, row.find('\t', 6) - 6);
  require(!count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos);
  return 0;
}
