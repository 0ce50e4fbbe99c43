// The JSON library, with its default value type made once for the sanitizer build's units (no
// NDEBUG, no optimisation): such a unit inlines nothing, so without this it emits its own copy of
// every member of the value type, its parser, lexer, serializer and containers that it touches, a
// fifth to a third of an engine unit's sanitized code. With these declarations it calls the one copy
// in json_instances.cpp instead. Optimised units keep making the members they use, so that they
// inline them as they choose; the release build's unoptimised test sources would save some 7 CPU-s,
// and the one copy compiled at -O2 costs it 23, so they keep their own too.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#if !defined(NDEBUG) && !defined(__OPTIMIZE__)
extern template class nlohmann::basic_json<>;
extern template class std::vector<nlohmann::json>;
extern template class std::map<std::string, nlohmann::json, std::less<>>;
extern template class nlohmann::detail::json_ref<nlohmann::json>;
extern template class nlohmann::detail::iter_impl<const nlohmann::json>;
extern template class nlohmann::detail::serializer<nlohmann::json>;
extern template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
// The parser over text in memory: `parse` of a literal, a `const char*`, a view or a string.
extern template class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::lexer<
    nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
extern template class nlohmann::detail::parser<
    nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
#endif
