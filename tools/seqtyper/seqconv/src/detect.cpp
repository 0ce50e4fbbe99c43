// The converter's entry: reading, decompression, line cutting and format detection.
#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>

#include <algorithm>
#include <system_error>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/gzip_inflate.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/seqconv/convert.hpp"

namespace orvan::seqconv {
namespace {

constexpr std::size_t kChunk = 65536;

// A damaged or truncated container is an error: converting its readable part would type an
// assembly from part of its contigs.
[[noreturn]] void damaged(const char* what) { throw base::Error(std::string(what)); }

// Every member, then the end by the shared rule: zero padding after the last member is no data,
// any other byte there a damaged file.
std::string gunzip(std::string_view in) {
  std::string out;
  base::GzipMembers z;
  z.next_in = reinterpret_cast<const unsigned char*>(in.data());
  z.avail_in = in.size();
  std::string chunk(kChunk, '\0');
  for (;;) {
    z.next_out = reinterpret_cast<unsigned char*>(chunk.data());
    z.avail_out = chunk.size();
    const base::GzipMembers::Result rc = z.run(true);
    out.append(chunk.data(), chunk.size() - z.avail_out);
    if (rc == base::GzipMembers::Result::end) break;
    if (rc == base::GzipMembers::Result::failed)
      damaged(z.failure() == base::GzipMembers::Failure::trailing ? z.message() : "truncated or corrupt gzip data");
  }
  return out;
}

std::string bunzip(std::string_view in) {
  std::string out;
  std::string chunk(kChunk, '\0');
  std::size_t pos = 0;
  bool ok = true;
  while (ok && pos < in.size()) {
    bz_stream b{};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) {
      ok = false;
      break;
    }
    while (true) {
      // Compressed bytes are fed 8,192 at a time.
      std::size_t feed = std::min<std::size_t>(8192, in.size() - pos);
      if (b.avail_in == 0 && feed > 0) {
        b.next_in = const_cast<char*>(in.data() + pos);
        b.avail_in = static_cast<unsigned>(feed);
        pos += feed;
      }
      b.next_out = chunk.data();
      b.avail_out = static_cast<unsigned>(chunk.size());
      int rc = BZ2_bzDecompress(&b);
      out.append(chunk.data(), chunk.size() - b.avail_out);
      if (rc == BZ_STREAM_END) {
        pos -= b.avail_in;  // unread bytes belong to the next stream
        break;
      }
      if (rc != BZ_OK || (b.avail_in == 0 && pos >= in.size() && b.avail_out != 0)) {
        ok = false;
        break;
      }
    }
    BZ2_bzDecompressEnd(&b);
  }
  if (!ok) damaged("truncated or corrupt bzip2 data");
  return out;
}

std::string unzip(std::string_view in) {
  std::string out;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  bool ok = archive_read_open_memory(a, in.data(), in.size()) == ARCHIVE_OK;
  archive_entry* entry = nullptr;
  std::string chunk(kChunk, '\0');
  while (ok) {
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      ok = false;
      break;
    }
    while (true) {
      la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
      if (n == 0) break;
      if (n < 0) {
        ok = false;
        break;
      }
      out.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  archive_read_free(a);
  if (!ok) damaged("truncated or corrupt zip archive");
  return out;
}

bool is_white(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Old Mac files (no LF in their first bytes) end their lines with a lone CR: each becomes an LF,
// so that such a file converts as its LF twin. CRs just before an LF stay, as the LF's reading
// takes them. In any other file a CR is a byte of its line.
void lone_crs_as_lfs(std::string& bytes) {
  if (base::line_ends_of(bytes.data(), std::min(bytes.size(), base::kLineEndsWindow)) != base::LineEnds::old_mac)
    return;
  for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at)) {
    std::size_t run = at;
    while (run < bytes.size() && bytes[run] == '\r') ++run;
    if (run < bytes.size() && bytes[run] == '\n') {
      at = run + 1;
      continue;
    }
    bytes[at++] = '\n';
  }
}

}  // namespace

std::string_view display_name(Format f) {
  switch (f) {
    case Format::genbank:
      return "GENBANK";
    case Format::uniprot:
      return "UNIPROT";
    case Format::embl:
      return "EMBL";
    case Format::fasta:
      return "FASTA";
    case Format::fastq:
      return "FASTQ";
    case Format::gff:
      return "GFF";
    case Format::clustal:
      return "CLUSTAL";
    case Format::stockholm:
      return "STOCKHOLM";
    case Format::gfa:
      return "GFA";
    case Format::pdb:
      return "PDB";
  }
  return "";
}

std::string decompress(std::string_view b) {
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && u(0) == 0x1F && u(1) == 0x8B) return gunzip(b);
  if (b.size() >= 4 && b.substr(0, 3) == "BZh" && b[3] >= '0' && b[3] <= '9') return bunzip(b);
  if (b.size() >= 4 && u(0) == 0x50 && u(1) == 0x4B && u(2) == 0x03 && u(3) == 0x04) return unzip(b);
  return std::string(b);
}

Lines split_lines(std::string_view bytes) {
  Lines lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto at = bytes.find('\n', start);
    std::size_t end = at == std::string_view::npos ? bytes.size() : at + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

Format detect_format_bytes(std::string_view l) {
  const std::size_t n = l.size();
  if (n >= 3) {
    if (n >= 6 && l.starts_with("LOCUS") && is_blank(l[5])) return Format::genbank;
    if (l.starts_with("ID") && is_blank(l[2])) {
      std::size_t i = 2;
      while (i < n && is_blank(l[i])) ++i;
      return l.substr(i).starts_with("Reviewed") ? Format::uniprot : Format::embl;
    }
  }
  if (n >= 2 && l[0] == '>' && !is_white(l[1])) return Format::fasta;
  if (n >= 2 && l[0] == '@' && !is_white(l[1])) return Format::fastq;
  if (n >= 5) {
    if (l.starts_with("##gff")) return Format::gff;
    if (l.starts_with("CLUST") || l.starts_with("MUSCL")) return Format::clustal;
    if (n >= 12 && l.starts_with("# STOCKHOLM") && is_white(l[11])) return Format::stockholm;
  }
  if (n >= 2 && l[0] >= 'A' && l[0] <= 'Z' && l[1] == '\t') return Format::gfa;
  if (n >= 7 && l.starts_with("HEADER") && is_blank(l[6])) return Format::pdb;
  throw base::Error("Unfamilar format with first line: " + base::utf8::decode_lossy(l));
}

std::uint64_t convert_file_verbose(const std::filesystem::path& path, std::string& out, std::string* log,
                                   const ConvertOptions& options) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw base::Error("'" + path.string() + "' is a directory not a file");
  // Read once, through the shared opener: a device (which may never end) is refused by name, a
  // FIFO read to its end.
  std::string raw;
  try {
    // "-" is a file of that name here, never the standard input.
    raw = base::read_file(path == "-" ? std::filesystem::path(".") / path : path);
  } catch (const base::InputError& e) {
    if (e.special != base::SpecialFile::none) throw base::Error("'" + path.string() + "' is " + e.reason);
    throw base::Error("'" + path.string() + "' is not readable");
  }  // a read error goes back unchanged, with the system's reason
  std::string bytes;
  try {
    bytes = decompress(raw);
  } catch (const base::Error& e) {
    throw base::Error("'" + path.string() + "': " + e.what());
  }
  raw.clear();
  raw.shrink_to_fit();
  if (bytes.empty()) throw base::Error("The input appears to be empty");
  lone_crs_as_lfs(bytes);
  Lines lines = split_lines(bytes);
  Format f = detect_format_bytes(lines.front());
  // Old Mac lines joined to LF ones would convert as one record: refused (an old Mac file has no
  // lone CR left by now).
  if (f == Format::fasta || f == Format::fastq) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string_view l = lines[i];
      if (l.back() == '\n') l.remove_suffix(1);
      base::check_joined_line_ends(l, base::LineEnds::lf, path.string(), i + 1);
    }
  }
  Converter conv(options, log);
  conv.note("Detected " + std::string(display_name(f)) + " format");
  conv.note("Read " + std::to_string(lines.size()) + " lines from '" + path.string() + "'");
  std::size_t n = 0;
  try {
    switch (f) {
      case Format::genbank:
        n = conv.parse_genbank(lines);
        break;
      case Format::uniprot:
      case Format::embl:
        n = conv.parse_embl(lines);
        break;
      case Format::fasta:
        n = conv.parse_fasta(lines);
        break;
      case Format::fastq:
        n = conv.parse_fastq(lines);
        break;
      case Format::gff:
        n = conv.parse_gff(lines);
        break;
      case Format::clustal:
        n = conv.parse_clustal(lines);
        break;
      case Format::stockholm:
        n = conv.parse_stockholm(lines);
        break;
      case Format::gfa:
        n = conv.parse_gfa(lines);
        break;
      case Format::pdb:
        n = conv.parse_pdb(lines);
        break;
    }
  } catch (const base::Error& e) {
    throw base::Error("'" + path.string() + "': " + e.what());
  }
  conv.note("Wrote " + std::to_string(n) + " sequences from " + std::string(display_name(f)) + " file.");
  if (n == 0) throw base::Error("No sequences found in '" + path.string() + "'");
  out += conv.output();
  return n;
}

}  // namespace orvan::seqconv
