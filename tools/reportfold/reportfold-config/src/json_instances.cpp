// The one unit that compiles the JSON value type's members which json.hpp declares made elsewhere.

#include "reportfold/config/json.hpp"

template class nlohmann::basic_json<nlohmann::ordered_map>;
template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
