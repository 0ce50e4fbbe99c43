// The one copy of the members reportfold/config/json.hpp declares compiled elsewhere (the
// unoptimised build only, as there).

#include "reportfold/config/json.hpp"

#if !defined(NDEBUG) && !defined(__OPTIMIZE__)
// Explicit instantiation definitions: each makes the compiler emit the members of its class here,
// for other translation units to link against. The condition around them has to match the one on
// the header's declarations, since a declaration without its definition ends in unresolved
// symbols.
template class nlohmann::basic_json<nlohmann::ordered_map>;
template class std::vector<orvan::reportfold::config::Json>;
template class nlohmann::detail::json_ref<orvan::reportfold::config::Json>;
template class nlohmann::detail::serializer<orvan::reportfold::config::Json>;
template class std::map<std::string, orvan::reportfold::config::Json>;
template class std::map<std::string, std::map<std::string, orvan::reportfold::config::Json>>;
template class std::unordered_map<std::string, orvan::reportfold::config::Json>;
template class nlohmann::detail::json_sax_dom_parser<orvan::reportfold::config::Json>;
template class nlohmann::detail::json_sax_dom_callback_parser<orvan::reportfold::config::Json>;
// The lexer and parser are also templates on their input, so each input type needs its own pair:
// first a range of char pointers, then one of std::string iterators.
template class nlohmann::detail::lexer<orvan::reportfold::config::Json,
                                       nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::parser<orvan::reportfold::config::Json,
                                        nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::lexer<orvan::reportfold::config::Json,
                                       nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
template class nlohmann::detail::parser<orvan::reportfold::config::Json,
                                        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
#endif
