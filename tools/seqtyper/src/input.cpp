#include "orvan/seqtyper/input.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/seqconv/convert.hpp"
#include "orvan/seqtyper/cli.hpp"
#include "orvan/seqtyper/logger.hpp"

namespace orvan::seqtyper {
namespace fs = std::filesystem;

void check_input(const std::string& path) {
  // A special file is not opened to see that it can be read: a device may never end (refused
  // here), and a FIFO's bytes come once, to the converter that reads it to its end.
  try {
    base::check_input(path);
  } catch (const base::InputError& e) {
    logger::err("Unable to read from '" + path + "': it is " + e.reason);
  }
  if (base::special_file(path) == base::SpecialFile::fifo) {
    if (::access(path.c_str(), R_OK) != 0) logger::err("Unable to read from '" + path + "'");
  } else {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) logger::err("Unable to read from '" + path + "'");
    std::fclose(f);
  }
  std::error_code ec;
  auto st = fs::status(path, ec);
  if (ec) return;
  if (fs::is_directory(st)) logger::err("'" + path + "' seems to be a directory, not a file");
}

std::vector<std::string> read_fofn(const std::string& path) {
  std::string text;
  try {
    text = base::read_file(path == "-" ? fs::path(".") / path : fs::path(path));  // "-" is a file here
  } catch (const base::InputError& e) {
    logger::err(path + ": " + e.reason);
  } catch (const base::Error& e) {
    logger::err(e.what());
  }
  if (!base::utf8::is_valid(text)) logger::err(path + ": stream did not contain valid UTF-8");
  std::vector<std::string> names;
  // One name a line, taken as it stands but for its line end: an LF and a CR before it (a list
  // saved with CR LF names the same files), and in a list with old Mac line ends a lone CR.
  base::TextLines lines(text);
  for (std::string_view line; lines.next(line);) names.emplace_back(line);
  return names;
}

std::string quotemeta(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = base::utf8::sequence_length(text, i);
    if (n == 0) n = 1;
    char c = text[i];
    bool plain = n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!plain) out.push_back('\\');
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void convert_to_fasta(const std::string& input, const fs::path& output) {
  logger::msg("Running: seqconv -q " + quotemeta(input) + " > " + output.string());
  bool ok = true;
  std::string why;
  std::string fasta;
  try {
    seqconv::convert_file_verbose(input, fasta, nullptr, seqconv::ConvertOptions{});
  } catch (const base::Error& e) {
    ok = false;
    why = e.chain();
  } catch (const std::exception& e) {
    ok = false;
    why = e.what();
  }
  // A failure that does not name the file (a format not recognised) gets its name, as the
  // decompressor's failures have it.
  if (!ok && why.find(input) == std::string::npos) why = "'" + input + "': " + why;
  if (!ok) {
    std::string line = "ERROR: " + why + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    logger::err("COMMAND FAILED: seqconv -q " + quotemeta(input) + " > " + output.string());
  }
  // Made anew under a temporary name and renamed over the previous input's: nothing at the name
  // is opened or written through.
  try {
    base::write_scratch_file(output, fasta);
  } catch (const base::Error& e) {
    logger::err("COMMAND FAILED: redirection vers " + output.string() + " : " + e.chain());
  }
}

SearchEngine resolve_engine(bool in_process, const std::optional<std::string>& program) {
  if (in_process) return SearchEngine{};
  if (program) return SearchEngine{false, *program, true};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      auto at = rest.find(':');
      std::string_view dir = rest.substr(0, at);
      fs::path cand = fs::path(std::string(dir)) / "lsearchn";
      std::error_code ec;
      auto st = fs::status(cand, ec);
      if (!ec && fs::exists(st) && !fs::is_directory(st)) return SearchEngine{false, cand, false};
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
  }
  // The engine names the program (--lsearch-bin); on its own the program takes the search path's.
  return SearchEngine{false, "lsearchn", false};
}

void require_tools(const SearchEngine& engine) {
  if (engine.linked) {
    logger::msg("Found 'lsearchn' => linked (lsearch-cli)");
  } else {
    std::error_code ec;
    auto st = fs::status(engine.program, ec);
    bool usable = !ec && fs::exists(st) && !fs::is_directory(st);
    if (!engine.explicit_path && !usable)
      logger::err("Could not find 'lsearchn'. Please install it and ensure it is in the PATH.");
    if (!usable) logger::err("Could not run '" + engine.program.string() + "' (--lsearch-bin): not an executable file");
    logger::msg("Found 'lsearchn' => " + engine.program.string());
  }
  logger::msg("Found 'seqconv' => linked (seqconv-core)");
}

}  // namespace orvan::seqtyper
