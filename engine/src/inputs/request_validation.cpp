#include "inputs/request_validation.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <set>
#include <system_error>

#include "inputs/sample_inspection.hpp"
#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine {

namespace {

constexpr std::uint64_t kGiB = 1073741824ULL;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kMaxU64 - a ? kMaxU64 : a + b; }

// True when the text holds a character other than Unicode white space.
bool has_visible_char(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    std::size_t n;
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
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    bool space = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                 (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                 cp == 0x205F || cp == 0x3000;
    if (!space) return true;
  }
  return false;
}

std::string memory_message(std::uint64_t requested_gib, const Resources& machine) {
  char available[64], total[64];
  std::snprintf(available, sizeof available, "%.2f", static_cast<double>(machine.available_memory_bytes) / kGiB);
  std::snprintf(total, sizeof total, "%.2f", static_cast<double>(machine.total_memory_bytes) / kGiB);
  return "RAM demandée : " + std::to_string(requested_gib) + " Gio ; RAM disponible maintenant : " + available +
         " Gio sur " + total + " Gio. Budget automatique conseillé : " +
         std::to_string(machine.recommended_memory_gib) +
         " Gio. Activez le réglage automatique ou réduisez la valeur ; si le budget conseillé est nul, "
         "libérez de la mémoire avant de réessayer.";
}

}  // namespace

bool has_invalid_id_char(std::string_view text) {
  for (unsigned char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return true;
  }
  return false;
}

std::vector<std::vector<ValidatedFile>> validate_request(const Request& request, const Resources& machine) {
  if (request.readscrub_min_length &&
      (*request.readscrub_min_length < 1 || *request.readscrub_min_length > 1000000)) {
    throw base::Error(kBadMinLength);
  }
  const bool profile_ok = request.profile == "quality_control" || request.profile == "orvan_ready" ||
                          request.profile == "arg_detection";
  const bool context_ok = request.context == "isolate" || request.context == "mixed";
  if (request.request_version != "1.0.0" || !has_visible_char(request.batch_name) || !profile_ok ||
      !context_ok || request.samples.empty()) {
    throw base::Error(kBadRequestHead);
  }
  if (request.batch_name.size() > kMaxRequestTextBytes ||
      (request.expected_species && request.expected_species->size() > kMaxRequestTextBytes)) {
    throw base::Error(kLongRequestText);
  }
  if (request.threads == 0 || request.threads > machine.logical_cpus) throw base::Error(kBadThreads);
  if (request.memory_gib == 0 || saturating_mul(request.memory_gib, kGiB) > machine.available_memory_bytes) {
    throw base::Error(memory_message(request.memory_gib, machine));
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(request.output_parent, ec)) throw base::Error(kMissingOutputFolder);

  std::vector<std::vector<ValidatedFile>> result;
  std::set<std::string> sample_ids;
  std::set<std::filesystem::path> seen_paths;
  for (const Sample& sample : request.samples) {
    const auto& id = sample.sample_id;
    if (id.empty() || id.size() > 120 || has_invalid_id_char(id) || !sample_ids.insert(id).second) {
      throw base::Error(kBadSampleId);
    }
    if (request.profile == "quality_control" && sample.input_kind == "fasta") throw base::Error(kQcNeedsFastq);
    auto files = inspect_sample_inputs(sample.input_kind, sample.files);
    for (const auto& file : files) {
      if (!seen_paths.insert(file.path).second) throw base::Error(kFileReused);
    }
    result.push_back(std::move(files));
  }

  std::uint64_t needed = 0;
  for (const auto& files : result) {
    for (const auto& file : files) needed = saturating_add(needed, file.size_bytes);
  }
  needed = saturating_add(saturating_mul(needed, 3), 256ULL << 20);
  struct statvfs vfs {};
  if (::statvfs(request.output_parent.c_str(), &vfs) != 0) throw base::Error(platform::system_text(errno));
  const std::uint64_t free_bytes = saturating_mul(vfs.f_bavail, vfs.f_frsize);
  if (free_bytes < needed) throw base::Error(kNotEnoughDisk);
  return result;
}

std::filesystem::path output_path_for(const std::filesystem::path& folder, const Sample& sample,
                                      std::string_view extension) {
  return folder / "annotwell" / (sample.sample_id + "." + std::string(extension));
}

std::pair<std::filesystem::path, std::filesystem::path> paired_output_paths(
    const std::filesystem::path& folder, const Sample& sample, std::string_view first_extension,
    std::string_view second_extension) {
  return {output_path_for(folder, sample, first_extension), output_path_for(folder, sample, second_extension)};
}

}  // namespace orvan::engine
