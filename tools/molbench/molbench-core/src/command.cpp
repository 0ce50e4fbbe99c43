#include "command.hpp"

#include "config.hpp"

namespace orvan::molbench {

std::optional<std::string> output_path(const std::optional<std::string>& own) {
  return own ? own : config::get().out_file;
}

bool output_is_file(const std::optional<std::string>& own) {
  const auto p = output_path(own);
  return p && *p != "-";
}

std::unique_ptr<OutputWriter> open_writer(const std::optional<std::string>& own) {
  return std::make_unique<OutputWriter>(output_path(own), config::get().compress_level);
}

}  // namespace orvan::molbench
