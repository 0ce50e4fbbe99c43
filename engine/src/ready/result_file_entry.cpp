/*
 * Describes one file of a sample for the results document: its path is cut to the part below the
 * sample folder, then its digest and size are read from disk. The prefix is checked before the
 * file is opened, so a file outside the folder is never hashed.
 */
#include "ready/result_file_entry.hpp"

#include <orvan/base/json.hpp>
#include <system_error>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace {

// Components without the empty one a trailing separator leaves.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

// Compares component by component, so "/data/s1" is no prefix of "/data/s10/x". Nothing is
// normalised or looked up on disk: "." and ".." count as ordinary components, and both paths must
// be written the same way.
std::optional<std::filesystem::path> strip_path_prefix(const std::filesystem::path& path,
                                                       const std::filesystem::path& folder) {
  auto whole = components(path);
  auto prefix = components(folder);
  if (prefix.size() > whole.size()) return std::nullopt;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (whole[i] != prefix[i]) return std::nullopt;
  }
  // Stays empty when both paths have the same components, which is a match and differs from
  // nullopt.
  std::filesystem::path rest;
  for (size_t i = prefix.size(); i < whole.size(); ++i) rest /= whole[i];
  return rest;
}

nlohmann::json result_file_entry(const std::filesystem::path& sample_folder, const std::filesystem::path& file,
                                 const std::string& id, const std::string& role) {
  auto relative = strip_path_prefix(file, sample_folder);
  if (!relative) throw base::Error("prefix not found");
  // The digest comes first so that an unreadable file reports the digest's text.
  std::string digest = base::sha256_file(file);
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) throw base::Error(display_path(file) + ": " + platform::system_text(ec.value()));
  return nlohmann::json{{"id", id},
                        {"path", display_path(*relative)},
                        {"role", role},
                        {"sha256", digest},
                        {"size_bytes", static_cast<std::uint64_t>(size)}};
}

}  // namespace orvan::engine
