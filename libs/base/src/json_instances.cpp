// The one copy of the members orvan/base/json.hpp declares, in the build whose units it serves
// (the sanitizer build, as there).
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#if !defined(NDEBUG) && !defined(__OPTIMIZE__)

// Explicit instantiation definitions: the members of each class are compiled here, for units that
// only declare them to link against. The header's declarations and this list must stay in step, or
// such a unit may miss a symbol.
template class nlohmann::basic_json<>;
template class std::vector<nlohmann::json>;
// The comparator is part of the type: a map with the default one would be another instantiation.
template class std::map<std::string, nlohmann::json, std::less<>>;
template class nlohmann::detail::json_ref<nlohmann::json>;
template class nlohmann::detail::iter_impl<const nlohmann::json>;
template class nlohmann::detail::serializer<nlohmann::json>;
template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
// Each input adapter makes a separate lexer and parser, hence one pair for character pointers and
// one for string iterators.
template class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::lexer<nlohmann::json,
                                       nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
template class nlohmann::detail::parser<nlohmann::json,
                                        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
#endif
