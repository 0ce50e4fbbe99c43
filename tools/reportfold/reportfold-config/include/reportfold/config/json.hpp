#pragma once

// The JSON library for sources that work on values. The value type's own members (copying,
// destroying, lookups, dump, its iterators and writer) are compiled once, in json_instances.cpp,
// instead of in each of the program's units that uses them; units built without optimisation (the
// tests' and the sanitizer build's) then skip them altogether. Templated members are still made
// where they are used.

#include <nlohmann/json.hpp>
#include <string>

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
extern template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
