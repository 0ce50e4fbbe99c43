#include "orvan/profile/profpress.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "library_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/text_io.hpp"

namespace orvan::profile {

namespace fs = std::filesystem;

namespace {

void put_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Writes all of `text` to a standard stream; the error names the stream.
void put_stream(std::FILE* f, const std::string& text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
    throw base::Error(std::string("failed to write whole buffer: ") + std::strerror(errno));
  }
}

}  // namespace

std::vector<std::string> collect_args() {
  std::vector<std::string> out;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

std::string tabular_tail(const std::string& query_file, const std::string& target_file,
                         const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) joined += (i ? " " : "") + arguments[i];
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  std::string out = "#\n";
  out += "# Program:         profsearch\n";
  out += "# Version:         3.4 (PROFENG profile search library, striped vector filters)\n";
  out += "# Pipeline mode:   SEARCH\n";
  out += fmt::format("# Query file:      {}\n", query_file);
  out += fmt::format("# Target file:     {}\n", target_file);
  out += fmt::format("# Option settings: {}\n", joined);
  out += fmt::format("# Current dir:     {}\n", ec ? std::string("-") : here.string());
  out += "# Date:            -\n";
  out += "# [ok]\n";
  return out;
}

namespace profpress {

void write_banner(std::ostream& out) {
  out << "# profpress :: prepare an HMM database for faster profscan searches\n"
         "# PROFENG 3.4 (December 2026); ORVAN ARG VIVADURIR, see its README.md\n"
         "# Copyright (C) the ORVAN ARG VIVADURIR authors.\n"
         "# Freely distributed under the terms of the project licence.\n"
         "# - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n";
}

void run(ProfpressArgs args) {
  // The press reports what it made on the standard output: refused before anything is pressed
  // when that was closed at the start.
  base::claim_standard_output("the press's report");
  std::ifstream in;
  char buffer[kLibraryBuffer];
  open_library(in, buffer, args.hmm_file);
  // Every model to the clean end of the library. A model that does not read stops the press with
  // the library and the model named: pressing the models before it would give a database that
  // silently lacks the rest.
  std::vector<Hmm> models;
  for (;;) {
    auto next = read_ascii_hmm(in);
    if (!next.ok()) {
      if (next.error().kind == HmmReadError::Kind::eof) break;
      throw base::Error(
          fmt::format("{}: model {}: {}", args.hmm_file.string(), models.size() + 1, next.error().display()));
    }
    models.push_back(std::move(next.value()));
  }
  in.close();
  if (models.empty()) throw base::Error(fmt::format("{}: no profile in the library", args.hmm_file.string()));

  const std::string base = args.hmm_file.string();
  if (!args.force) {
    for (const char* ext : {".p3f", ".p3i", ".p3m", ".p3p"}) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(base + ext, ec))) {
        throw base::Error(fmt::format("{}{} already exists (use -f to overwrite)", base, ext));
      }
    }
  }

  // The four files appear together: each is written beside its final name and renamed once
  // all of them are complete, and none may be the library itself.
  base::OutputSet outputs;
  outputs.add_input(args.hmm_file);
  for (const char* ext : {".p3m", ".p3i", ".p3f", ".p3p"}) outputs.add_output(base + ext);

  std::string p3m;
  SsiIndex index;
  index.add_file(base + ".p3m");
  for (const auto& h : models) {
    index.primary.push_back({h.name, 0, p3m.size(), 0, 0});
    write_pressed_model(p3m, h);
  }
  std::string p3i;
  index.write(p3i);
  std::string p3f, p3p;
  put_le32(p3f, kStubMagicF);
  put_le32(p3p, kStubMagicP);
  outputs.write(base + ".p3m", p3m);
  outputs.write(base + ".p3i", p3i);
  outputs.write(base + ".p3f", p3f);
  outputs.write(base + ".p3p", p3p);
  {
    // The searches read the set under the folder's lock (shared): none takes some files of this
    // press and the rest of an earlier one.
    const base::FolderLock switching(base + ".p3m", base::FolderLock::Kind::exclusive);
    outputs.commit();
  }

  put_stream(stderr,
             "WARNING: .p3f and .p3p produced as STUBS (magic header only) — scope v0.5.1\n"
             "nécessite le builder P7OProfile (p7_oprofile_Convert). profscan ne peut PAS\n"
             "encore consommer ces fichiers en mode binaire SIMD.\n");
  std::ostringstream banner;
  write_banner(banner);
  std::string text = banner.str();
  text += "Working...    done.\n";
  text += fmt::format("Pressed and indexed {} HMMs (from {}).\n", models.size(), args.hmm_file.string());
  text += fmt::format("Models pressed into binary file:   {}.p3m\n", base);
  text += fmt::format("SSI index for binary model file:   {}.p3i\n", base);
  text += fmt::format("Profiles (MSV part) pressed into:  {}.p3f (STUB v0.5.1)\n", base);
  text += fmt::format("Profiles (remainder) pressed into: {}.p3p (STUB v0.5.1)\n", base);
  put_stream(stdout, text);
}

}  // namespace profpress
}  // namespace orvan::profile
