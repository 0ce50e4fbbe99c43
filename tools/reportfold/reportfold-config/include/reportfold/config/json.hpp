#pragma once

// The JSON library, and in the unoptimised build (the sanitizer pass) the configuration's value
// type with its common containers and its parser of text in memory compiled once, in
// json_instances.cpp: a unit that includes this header instead of <nlohmann/json.hpp> then calls
// those members instead of emitting its own copy of each, a tenth to a fifth of a parser group's
// sanitized code. An optimised build (the release build; the fuzz build, at -O1 without NDEBUG)
// inlines them where they are used, so the one copy would cost more to compile than it saves there
// (30 s of the fuzz build's reportfold wing). The library's default value type, which the tests
// compare with, comes the same way from orvan/base/json.hpp.

#include <map>
#include <orvan/base/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "reportfold/config/value.hpp"

#if !defined(NDEBUG) && !defined(__OPTIMIZE__)
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class std::vector<orvan::reportfold::config::Json>;
extern template class nlohmann::detail::json_ref<orvan::reportfold::config::Json>;
extern template class nlohmann::detail::serializer<orvan::reportfold::config::Json>;
extern template class std::map<std::string, orvan::reportfold::config::Json>;
extern template class std::map<std::string, std::map<std::string, orvan::reportfold::config::Json>>;
extern template class std::unordered_map<std::string, orvan::reportfold::config::Json>;
extern template class nlohmann::detail::json_sax_dom_parser<orvan::reportfold::config::Json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<orvan::reportfold::config::Json>;
// The parser over text in memory: `parse` of a literal, a `const char*`, a view or a string.
extern template class nlohmann::detail::lexer<orvan::reportfold::config::Json,
                                              nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::parser<orvan::reportfold::config::Json,
                                               nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::lexer<orvan::reportfold::config::Json,
                                              nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
extern template class nlohmann::detail::parser<orvan::reportfold::config::Json,
                                               nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
#endif
