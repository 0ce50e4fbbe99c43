#include "reportfold/core/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>

namespace orvan::reportfold::core {

struct Regex::Code {
  pcre2_code* code{nullptr};
  ~Code() { pcre2_code_free(code); }
};

std::optional<Regex> Regex::compile(std::string_view expression) {
  auto r = compile_checked(expression);
  if (r.index() == 1) return std::nullopt;
  return std::get<0>(std::move(r));
}

std::variant<Regex, std::string> Regex::compile_checked(std::string_view expression) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Texts may hold replacement characters but are valid UTF-8; a text that is not is refused by
  // the check at match time rather than read wrongly.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    return std::string(reinterpret_cast<const char*>(buffer)) + " at offset " + std::to_string(offset);
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  Regex out;
  auto holder = std::make_shared<Code>();
  holder->code = code;
  out.code_ = std::move(holder);
  return out;
}

bool Regex::search(std::string_view text) const {
  // Only whether it matches counts: one reused pair of offsets is enough (0 from the match means
  // "matched, offsets not all stored").
  struct Data {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~Data() { pcre2_match_data_free(data); }
  };
  thread_local Data holder;
  if (holder.data == nullptr) return false;
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, holder.data, nullptr);
  return rc >= 0;
}

std::optional<std::string> Regex::first_match(std::string_view text) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr) >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (ov[1] >= ov[0]) out = std::string(text.substr(ov[0], ov[1] - ov[0]));
  }
  pcre2_match_data_free(data);
  return out;
}

std::optional<std::vector<std::string>> Regex::captures(std::string_view text) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> out;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
  if (rc >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const std::uint32_t count = pcre2_get_ovector_count(data);
    out.emplace();
    for (std::uint32_t g = 0; g < count; ++g) {
      const bool set = ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g];
      out->push_back(set ? std::string(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])) : std::string());
    }
  }
  pcre2_match_data_free(data);
  return out;
}

std::vector<std::vector<std::string>> Regex::captures_all(std::string_view text) const {
  std::vector<std::vector<std::string>> out;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return out;
  PCRE2_SIZE at = 0;
  while (at <= text.size()) {
    const int rc =
        pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0, data, nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const std::uint32_t count = pcre2_get_ovector_count(data);
    auto& groups = out.emplace_back();
    for (std::uint32_t g = 0; g < count; ++g) {
      const bool set = ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g];
      groups.push_back(set ? std::string(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])) : std::string());
    }
    if (ov[1] > ov[0]) {
      at = ov[1];
    } else {
      // An empty match: step over one whole character.
      at = ov[1] + 1;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
  }
  pcre2_match_data_free(data);
  return out;
}

std::optional<std::string> Regex::replace_all(std::string_view text, std::string_view replacement) const {
  std::string out(text.size() + replacement.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    int rc = pcre2_substitute(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc >= 0) {
      out.resize(length);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) return std::nullopt;
    out.assign(length, '\0');  // the length it needs, then once more
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::core
