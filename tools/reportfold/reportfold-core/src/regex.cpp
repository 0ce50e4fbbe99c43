#include "reportfold/core/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace orvan::reportfold::core {

struct Regex::Code {
  pcre2_code* code{nullptr};
  ~Code() { pcre2_code_free(code); }
};

std::optional<Regex> Regex::compile(std::string_view expression) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Texts may hold replacement characters but are valid UTF-8; a text that is not is refused by
  // the check at match time rather than read wrongly.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) return std::nullopt;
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

}  // namespace orvan::reportfold::core
