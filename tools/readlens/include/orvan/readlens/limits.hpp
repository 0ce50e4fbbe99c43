// The limits table: warn/error thresholds and ignore switches per module key.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvan::readlens {

class ModuleLimits {
 public:
  // The file's text, or the built-in table without a path. Throws base::Error.
  static ModuleLimits load(const std::optional<std::filesystem::path>& path);
  static ModuleLimits parse(const std::string& text);

  std::optional<double> get(const std::string& key, const std::string& level) const;
  double get_or(const std::string& key, const std::string& level, double fallback) const {
    return get(key, level).value_or(fallback);
  }
  bool is_ignored(const std::string& key) const;

 private:
  std::map<std::string, std::map<std::string, double>> limits_;
  std::map<std::string, bool> ignored_;
};

}  // namespace orvan::readlens
