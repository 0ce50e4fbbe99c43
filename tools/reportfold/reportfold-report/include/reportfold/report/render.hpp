#pragma once

// The report page: the two template contexts built from the report and the configuration, the
// software versions table, and the engine set up with the embedded templates, its functions and
// filters.

#include <string>
#include <utility>
#include <variant>

#include "reportfold/report/state.hpp"
#include "reportfold/report/template.hpp"

namespace orvan::reportfold::report::render_1_19 {

// (report context, config context).
std::pair<Json, Json> build_contexts(const Report& report, Json config);
// Group -> program -> versions as the page's table.
std::string make_versions_html(const Json& grouped, const std::string& table_id, const std::string& group_header);
// The page text with one final line break, or the engine's failure text.
std::variant<std::string, std::string> render(const Json& report, const Json& config);

tmpl::Result include_file(const tmpl::Args& args);
tmpl::Result tojson(const tmpl::Value& value, const tmpl::Args& args);
tmpl::Result length_filter(const tmpl::Value& value, const tmpl::Args& args);
tmpl::Result striptags_filter(const tmpl::Value& value, const tmpl::Args& args);
tmpl::Result unknown_method(const tmpl::Value& self, const std::string& method, const tmpl::Args& args);

}  // namespace orvan::reportfold::report::render_1_19
