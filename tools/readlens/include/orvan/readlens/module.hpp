// The quality module interface, the module verdict and the report being built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/readlens/limits.hpp"
#include "orvan/readlens/sequence.hpp"

namespace orvan::readlens {

enum class ModuleStatus : std::uint8_t { pass = 0, warn = 1, fail = 2 };

std::string_view status_word(ModuleStatus s);          // "pass", "warn", "fail"
std::string_view status_summary_word(ModuleStatus s);  // "PASS", "WARN", "FAIL"

// The report of one input while the modules append to it.
struct HtmlReportArchive {
  std::string html;
  std::string data;
  std::string summary;
  std::string file_name;
};

class QcModule {
 public:
  virtual ~QcModule() = default;
  virtual std::string_view name() const = 0;
  virtual std::string_view description() const = 0;
  virtual void process_sequence(const Sequence& seq) = 0;
  virtual void reset() = 0;
  virtual bool raises_error() const = 0;
  virtual bool raises_warning() const = 0;
  virtual bool ignore_filtered_sequences() const { return true; }
  virtual bool ignore_in_report() const = 0;
  // Appends the module's data-text lines and HTML fragment; throws base::Error on failure.
  virtual void make_report(HtmlReportArchive& report) const = 0;
  virtual void set_file_name(std::string_view) {}
  virtual ModuleStatus status() const {
    if (raises_error()) return ModuleStatus::fail;
    if (raises_warning()) return ModuleStatus::warn;
    return ModuleStatus::pass;
  }
};

using ModuleList = std::vector<std::unique_ptr<QcModule>>;

ModuleList create_module_list(const ModuleLimits& limits, unsigned kmer_size, bool nogroup, bool expgroup);

}  // namespace orvan::readlens
