#pragma once

// The JSON library for sources that work on values. The value type's most used members (copying,
// moving, destroying, building from braces, lookups, appends, dump), its object map and its
// read-only iterator are compiled once, in json_instances.cpp, instead of in each of the program's
// units that uses them: units built without optimisation (the tests' and the sanitizer build's)
// then skip them, the optimised ones still inline what they need. Only these members, so that the
// one unit does not compile the library's binary formats, which nothing here uses.

#include <nlohmann/json.hpp>
#include <string>

#ifndef ORVAN_REPORTFOLD_JSON_EXTERN
#define ORVAN_REPORTFOLD_JSON_EXTERN extern
#endif

ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::basic_json(const nlohmann::ordered_json&);
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::basic_json(nlohmann::ordered_json&&) noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::~basic_json() noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json& nlohmann::ordered_json::operator=(
    nlohmann::ordered_json) noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::basic_json(nlohmann::ordered_json::initializer_list_t,
                                                                         bool, nlohmann::ordered_json::value_t);
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::string_t nlohmann::ordered_json::dump(
    int, char, bool, nlohmann::ordered_json::error_handler_t) const;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json& nlohmann::ordered_json::at(
    nlohmann::ordered_json::size_type);
ORVAN_REPORTFOLD_JSON_EXTERN template const nlohmann::ordered_json& nlohmann::ordered_json::at(
    nlohmann::ordered_json::size_type) const;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json& nlohmann::ordered_json::at(
    const nlohmann::ordered_json::object_t::key_type&);
ORVAN_REPORTFOLD_JSON_EXTERN template const nlohmann::ordered_json& nlohmann::ordered_json::at(
    const nlohmann::ordered_json::object_t::key_type&) const;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json& nlohmann::ordered_json::operator[](
    nlohmann::ordered_json::size_type);
ORVAN_REPORTFOLD_JSON_EXTERN template const nlohmann::ordered_json& nlohmann::ordered_json::operator[](
    nlohmann::ordered_json::size_type) const;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json& nlohmann::ordered_json::operator[](
    nlohmann::ordered_json::object_t::key_type);
ORVAN_REPORTFOLD_JSON_EXTERN template const nlohmann::ordered_json& nlohmann::ordered_json::operator[](
    const nlohmann::ordered_json::object_t::key_type&) const;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::size_type nlohmann::ordered_json::erase(
    const nlohmann::ordered_json::object_t::key_type&);
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::iterator nlohmann::ordered_json::find(
    const nlohmann::ordered_json::object_t::key_type&);
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::const_iterator nlohmann::ordered_json::find(
    const nlohmann::ordered_json::object_t::key_type&) const;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::size_type nlohmann::ordered_json::count(
    const nlohmann::ordered_json::object_t::key_type&) const;
ORVAN_REPORTFOLD_JSON_EXTERN template bool nlohmann::ordered_json::contains(
    const nlohmann::ordered_json::object_t::key_type&) const;
ORVAN_REPORTFOLD_JSON_EXTERN template bool nlohmann::ordered_json::empty() const noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::size_type nlohmann::ordered_json::size() const noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template void nlohmann::ordered_json::clear() noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template void nlohmann::ordered_json::push_back(nlohmann::ordered_json&&);
ORVAN_REPORTFOLD_JSON_EXTERN template void nlohmann::ordered_json::push_back(const nlohmann::ordered_json&);
ORVAN_REPORTFOLD_JSON_EXTERN template void nlohmann::ordered_json::push_back(
    const nlohmann::ordered_json::object_t::value_type&);
ORVAN_REPORTFOLD_JSON_EXTERN template const char* nlohmann::ordered_json::type_name() const noexcept;
ORVAN_REPORTFOLD_JSON_EXTERN template void nlohmann::ordered_json::json_value::destroy(nlohmann::ordered_json::value_t);
ORVAN_REPORTFOLD_JSON_EXTERN template nlohmann::ordered_json::json_value::json_value(nlohmann::ordered_json::value_t);
ORVAN_REPORTFOLD_JSON_EXTERN template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json>;
ORVAN_REPORTFOLD_JSON_EXTERN template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
ORVAN_REPORTFOLD_JSON_EXTERN template class nlohmann::detail::serializer<nlohmann::ordered_json>;
