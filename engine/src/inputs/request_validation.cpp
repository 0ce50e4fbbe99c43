/*
 * Checks an analysis request against the machine's resources and collects the faults as lines of
 * text instead of stopping at the first. validate_request_problems goes from plain fields to
 * paths, then to each sample's files, and weighs disk space only when nothing before it failed,
 * since that sum needs the inspected sizes. Faults are worded by problem, and text values from the
 * request go through shown_value first. validate_request runs the same checks without the optional
 * estimates and turns a non-empty list into one exception. The output path helpers at the end
 * stand apart from the checks.
 */
#include "inputs/request_validation.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <set>
#include <system_error>

#include "inputs/sample_inspection.hpp"
#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "reports/html_scan.hpp"

namespace orvan::engine {

namespace {

constexpr std::uint64_t kGiB = 1073741824ULL;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Stops at the largest 64-bit value instead of wrapping, so an enormous request compares as too
// large and not as small. The test on a also keeps the division from dividing by zero.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}
// The room left above a is compared with b, as a + b itself could already have wrapped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kMaxU64 - a ? kMaxU64 : a + b; }

// True when the text holds a character other than Unicode white space.
bool has_visible_char(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    std::size_t n;
    // The lead byte gives the length of the UTF-8 sequence and its first bits. A no-break space,
    // bytes C2 A0, starts with cp = 2 and n = 2, and the loop below makes it (2 << 6) | 0x20 =
    // 0xA0.
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F;
      n = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    // The bound on i + k keeps a sequence cut off by the end of the text from being read past it.
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    // Only white space is listed: a zero-width space, U+200B, is not in it and counts as visible.
    bool space = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                 (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
                 cp == 0x3000;
    if (!space) return true;
  }
  return false;
}

std::string memory_message(std::uint64_t requested_gib, const Resources& machine) {
  char available[64], total[64];
  // Dividing as floating point keeps the fraction: 1610612736 bytes are shown as 1.50.
  std::snprintf(available, sizeof available, "%.2f", static_cast<double>(machine.available_memory_bytes) / kGiB);
  std::snprintf(total, sizeof total, "%.2f", static_cast<double>(machine.total_memory_bytes) / kGiB);
  return "RAM demandée : " + std::to_string(requested_gib) + " Gio ; RAM disponible maintenant : " + available +
         " Gio sur " + total +
         " Gio. Budget automatique conseillé : " + std::to_string(machine.recommended_memory_gib) +
         " Gio. Activez le réglage automatique ou réduisez la valeur ; si le budget conseillé est nul, "
         "libérez de la mémoire avant de réessayer.";
}

// The native string keeps its full length, NUL included, whereas a system call given c_str() stops
// at the first NUL.
bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// Every path of the request that holds a NUL byte, named by its field: inputs, the output
// folder, programs and databases alike would otherwise be opened under a shorter name.
void nul_path_problems(const Request& request, std::vector<std::string>& problems) {
  auto check = [&](const std::string& field, const std::filesystem::path& path) {
    if (holds_nul(path)) problems.push_back(problem(field, shown_value(path.native()), kNulInPath));
  };
  // Files are named by position, as in "amr_database.files[0].relative_path", since the path
  // itself cannot be shown whole as a plain name.
  auto check_database = [&](const std::string& field, const Database& database) {
    check(field + ".directory", database.directory);
    for (std::size_t k = 0; k < database.files.size(); ++k) {
      check(field + ".files[" + std::to_string(k) + "].relative_path", database.files[k].relative_path);
    }
  };
  check("output_parent", request.output_parent);
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    const auto& files = request.samples[i].files;
    for (std::size_t j = 0; j < files.size(); ++j) {
      check("samples[" + std::to_string(i) + "].files[" + std::to_string(j) + "]", files[j]);
    }
  }
  // Pointers to the optionals avoid copying the tools and let one loop skip those left unset.
  const std::pair<const char*, const std::optional<Tool>*> tools[] = {{"readscrub", &request.tools.readscrub},
                                                                      {"graphasm", &request.tools.graphasm},
                                                                      {"graphasm_bin", &request.tools.graphasm_bin},
                                                                      {"markerhunt", &request.tools.markerhunt}};
  for (const auto& [name, tool] : tools) {
    if (*tool) check(std::string("tools.") + name + ".path", (*tool)->path);
  }
  if (request.tools.lsearch_directory) check("tools.lsearch_directory", *request.tools.lsearch_directory);
  if (request.amr_database) check_database("amr_database", *request.amr_database);
  // The pipeline is optional as a whole; when it is absent none of its paths is looked at.
  if (const auto& pipeline = request.ready_pipeline) {
    for (const auto& [key, tool] : pipeline->tools) check("ready_pipeline.tools." + key + ".path", tool.path);
    for (const auto& [key, database] : pipeline->databases) check_database("ready_pipeline.databases." + key, database);
    check("ready_pipeline.mlst_lsearchdb", pipeline->mlst_lsearchdb);
  }
}

}  // namespace

// Names are compared without regard to ASCII case, so changing the case of a run folder's entry
// name does not free it for a sample.
bool is_reserved_sample_id(std::string_view id) {
  for (std::string_view name : kRunFolderEntryNames) {
    if (iequals_ascii(name, id)) return true;
  }
  return false;
}

// Works on bytes and not on the locale: an accented letter is refused because its UTF-8 bytes lie
// outside the ranges. Empty text gives false, so callers test for emptiness themselves.
bool has_invalid_id_char(std::string_view text) {
  for (unsigned char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return true;
  }
  return false;
}

// The value is inserted as given; text coming from the request must go through shown_value
// beforehand.
std::string problem(std::string_view field, std::string_view value, std::string_view rule) {
  std::string line(field);
  line += " = ";
  line += value;
  line += " : ";
  line += rule;
  return line;
}

namespace {

std::string escaped_control(unsigned char c) {
  char code[8];
  std::snprintf(code, sizeof code, "\\u%04x", c);
  return code;
}

}  // namespace

std::string shown_value(std::string_view text) {
  constexpr std::size_t kShown = 80;
  // Recorded before text is shortened, because the ellipsis at the end depends on the original
  // length.
  const bool cut_short = text.size() > kShown;
  if (cut_short) {
    // The limit is in bytes. If a two-byte character fills bytes 79 and 80, text[80] is a
    // continuation byte, so the cut moves back to 79 and the character is left out whole.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
    text = text.substr(0, cut);
  }
  // Never a raw control character in a message: a line feed would forge a line of its own and an
  // escape sequence would drive the terminal. Each is written as JSON writes it (C1 controls too).
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += escaped_control(c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += escaped_control(static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  if (cut_short) out += "…";
  out += "\"";
  return out;
}

std::string joined_problems(const std::vector<std::string>& problems) {
  std::string text;
  for (const auto& line : problems) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// Appends to problems and does not throw for the faults it words itself. The result has one list
// per sample that passed inspection, so its positions match request.samples only when no problem
// was added; callers must look at problems before using it.
std::vector<std::vector<ValidatedFile>> validate_request_problems(const Request& request, const Resources& machine,
                                                                  std::vector<std::string>& problems,
                                                                  const RecordsEstimate& records,
                                                                  const StageWritesEstimate& stage_writes) {
  // The list may already hold the caller's own entries; only growth beyond this size counts as a
  // failure of this call.
  const std::size_t before = problems.size();
  // Unset is accepted; when set, both 1 and 1000000 are within the range.
  if (request.readscrub_min_length && (*request.readscrub_min_length < 1 || *request.readscrub_min_length > 1000000)) {
    problems.push_back(problem("readscrub_min_length", std::to_string(*request.readscrub_min_length), kBadMinLength));
  }
  if (request.request_version != "1.0.0") {
    problems.push_back(problem("request_version", shown_value(request.request_version), "valeur attendue : \"1.0.0\""));
  }
  if (!has_visible_char(request.batch_name)) {
    problems.push_back(problem("batch_name", shown_value(request.batch_name), "un nom visible est requis"));
  }
  if (request.profile != "quality_control" && request.profile != "orvan_ready" && request.profile != "arg_detection") {
    problems.push_back(problem("profile", shown_value(request.profile),
                               "valeurs permises : \"quality_control\", \"orvan_ready\", \"arg_detection\""));
  }
  if (request.context != "isolate" && request.context != "mixed") {
    problems.push_back(problem("context", shown_value(request.context), "valeurs permises : \"isolate\", \"mixed\""));
  }
  if (request.samples.empty()) problems.push_back(problem("samples", "[]", "au moins un échantillon est requis"));
  // The size is in bytes, so an accented letter in UTF-8 counts for two.
  if (request.batch_name.size() > kMaxRequestTextBytes) {
    problems.push_back(problem("batch_name", std::to_string(request.batch_name.size()) + " octets", kLongRequestText));
  }
  if (request.expected_species && request.expected_species->size() > kMaxRequestTextBytes) {
    problems.push_back(
        problem("expected_species", std::to_string(request.expected_species->size()) + " octets", kLongRequestText));
  }
  if (request.threads == 0 || request.threads > machine.logical_cpus) {
    std::string rule = kBadThreads;
    rule.append(" (permis : 1 à ").append(std::to_string(machine.logical_cpus)).append(")");
    problems.push_back(problem("threads", std::to_string(request.threads), rule));
  }
  // The saturating product matters here: 17179869184 GiB is 2^64 bytes, which would wrap to 0 and
  // pass as fitting in memory.
  if (request.memory_gib == 0 || saturating_mul(request.memory_gib, kGiB) > machine.available_memory_bytes) {
    problems.push_back(
        problem("memory_gib", std::to_string(request.memory_gib), memory_message(request.memory_gib, machine)));
  }
  nul_path_problems(request, problems);
  std::error_code ec;
  // A NUL in the output folder was reported just above, so it is kept out of the missing-folder
  // message while still making the folder unusable.
  const bool output_nul = holds_nul(request.output_parent);
  const bool output_ok = !output_nul && std::filesystem::is_directory(request.output_parent, ec);
  if (!output_ok && !output_nul) {
    problems.push_back(problem("output_parent", shown_value(request.output_parent.string()), kMissingOutputFolder));
  }

  std::vector<std::vector<ValidatedFile>> result;
  // These sets span the whole request, so a repeated identifier or file is found between samples,
  // and a file also within one sample.
  std::set<std::string> sample_ids;
  std::set<std::filesystem::path> seen_paths;
  // Hard links give one file two canonical paths: it is still one file.
  std::set<FileIdentity> seen_files;
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    const Sample& sample = request.samples[i];
    const std::string field = "samples[" + std::to_string(i) + "]";
    const auto& id = sample.sample_id;
    // The insertion comes last, so only well-formed identifiers are remembered. The second use of
    // an identifier makes insert report false and is refused here; the comparison is exact, so "A"
    // and "a" are different.
    if (id.empty() || id.size() > 120 || has_invalid_id_char(id) || !sample_ids.insert(id).second) {
      problems.push_back(problem(field + ".sample_id", shown_value(id), kBadSampleId));
    } else if (is_reserved_sample_id(id)) {
      problems.push_back(problem(field + ".sample_id", shown_value(id), kReservedSampleId));
    }
    if (sample.input_kind != "fastq_paired" && sample.input_kind != "fastq_single" && sample.input_kind != "fasta") {
      problems.push_back(problem(
          field + ".input_kind", shown_value(sample.input_kind),
          std::string(kUnknownInputKind) + " ; valeurs permises : \"fastq_paired\", \"fastq_single\", \"fasta\""));
      // Without a known kind the files cannot be inspected: they are neither opened nor entered
      // among the files seen.
      continue;
    }
    if (request.profile == "quality_control" && sample.input_kind == "fasta") {
      problems.push_back(problem(field + ".input_kind", shown_value(sample.input_kind), kQcNeedsFastq));
      continue;
    }
    // Opening such a path would reach another name, so the whole sample is left out of the
    // inspection.
    if (std::any_of(sample.files.begin(), sample.files.end(), holds_nul)) continue;  // named above
    // Prepared before the inspection because a failure there is reported against the sample's full
    // file list.
    std::string files;
    for (const auto& file : sample.files) files += (files.empty() ? "" : ", ") + shown_value(file.string());
    try {
      auto inspected = inspect_sample_inputs(sample.input_kind, sample.files);
      for (const auto& file : inspected) {
        // Both sets are consulted before reporting, so a file that repeats by path and by identity
        // gives one line, not two.
        bool reused = !seen_paths.insert(file.path).second;
        try {
          // A failure to identify one file is caught here, and the remaining files of the sample
          // are still checked.
          if (!seen_files.insert(file_identity_or_throw(file.path)).second) reused = true;
        } catch (const base::Error& e) {
          problems.push_back(problem(field + ".files", shown_value(file.path.string()), e.what()));
        }
        if (reused) problems.push_back(problem(field + ".files", shown_value(file.path.string()), kFileReused));
      }
      result.push_back(std::move(inspected));
    } catch (const base::Error& e) {
      problems.push_back(problem(field + ".files", "[" + files + "]", e.what()));
    }
  }
  // The space check needs a complete set of sizes and an existing folder; after any fault it would
  // only give a misleading figure.
  if (problems.size() != before || !output_ok) return result;

  std::uint64_t needed = 0;
  for (const auto& files : result) {
    for (const auto& file : files) needed = saturating_add(needed, file.size_bytes);
  }
  // Three times the inputs plus 256 MiB: inputs of 1 GiB ask for 3221225472 + 268435456 =
  // 3489660928 bytes.
  needed = saturating_add(saturating_mul(needed, 3), 256ULL << 20);
  struct statvfs vfs {};
  // Asks about the volume that holds the output folder, which must exist by now.
  if (::statvfs(request.output_parent.c_str(), &vfs) != 0) {
    problems.push_back(
        problem("output_parent", shown_value(request.output_parent.string()), platform::system_text(errno)));
    return result;
  }
  // Every save of the run record is a manifest of its own holding the whole record: a batch of
  // many samples needs far more for them than for its inputs.
  RecordsNeed kept;
  // The estimate is optional and skipped when not supplied. It receives the volume's fragment
  // size, presumably so that saved files can be counted in whole blocks.
  if (records) kept = records(result, vfs.f_frsize);
  needed = saturating_add(needed, kept.bytes);
  // What the stages write and keep in the samples' folders: a genome's detection alone keeps some
  // twenty times its bases, which the first budget never held.
  StageWritesNeed written;
  if (stage_writes) written = stage_writes(result);
  needed = saturating_add(needed, written.bytes);
  // f_bavail counts the blocks open to ordinary users, without the reserved ones, and is expressed
  // in units of f_frsize.
  const std::uint64_t free_bytes = saturating_mul(vfs.f_bavail, vfs.f_frsize);
  // Exactly enough space is accepted. The message adds a part for each estimate supplied, so the
  // total can be understood from its pieces.
  if (free_bytes < needed) {
    std::string what = kNotEnoughDisk;
    if (records) {
      what += " et les enregistrements de l'analyse (" + std::to_string(kept.manifests) +
              " manifestes : " + std::to_string(kept.bytes) + " octets)";
    }
    if (stage_writes) {
      what += ", et ce que les étapes écrivent dans les dossiers des échantillons (" + std::to_string(written.stages) +
              " étapes : " + std::to_string(written.kept_bytes) + " octets gardés, " +
              std::to_string(written.scratch_bytes) + " de plus le temps d'une étape)";
    }
    problems.push_back(
        problem("output_parent", shown_value(request.output_parent.string()),
                what + " : " + std::to_string(needed) + " octets requis, " + std::to_string(free_bytes) + " libres"));
  }
  return result;
}

// Disk space is judged here on the inputs' budget alone, as no estimates are passed. The exception
// carries all the faults, one per line.
std::vector<std::vector<ValidatedFile>> validate_request(const Request& request, const Resources& machine) {
  std::vector<std::string> problems;
  auto result = validate_request_problems(request, machine, problems);
  if (!problems.empty()) throw base::Error(joined_problems(problems));
  return result;
}

// The extension comes without its dot: sample "s1" with "gff" gives <folder>/annotwell/s1.gff. The
// identifier is used as it stands, so it must have passed validation, which rules out separators
// and dots. Nothing is created on disk.
std::filesystem::path output_path_for(const std::filesystem::path& folder, const Sample& sample,
                                      std::string_view extension) {
  return folder / "annotwell" / (sample.sample_id + "." + std::string(extension));
}

// Both paths share folder and stem and differ by extension alone, so equal extensions would give
// the same path twice.
std::pair<std::filesystem::path, std::filesystem::path> paired_output_paths(const std::filesystem::path& folder,
                                                                            const Sample& sample,
                                                                            std::string_view first_extension,
                                                                            std::string_view second_extension) {
  return {output_path_for(folder, sample, first_extension), output_path_for(folder, sample, second_extension)};
}

}  // namespace orvan::engine
