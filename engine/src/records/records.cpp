// Readers and writers of the request, configuration, tool and run records.
#include "records/record_fields.hpp"

// A record that puts ORVAN_JSON_RECORD in its struct body has its matching definition in this
// list, so the two must be kept in step when a record is added or renamed. Resources and
// ResourcePlan have no entry because they declare a to_value() of their own instead of the macro.
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Tool)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::DatabaseFile)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Database)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Tools)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::ReadyPipeline)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Configuration)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Sample)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Request)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::ValidatedFile)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Stage)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::PlannedStage)
ORVAN_JSON_RECORD_DEFINE(orvan::engine::Run)
template orvan::engine::Request orvan::engine::json::read_json_file_naming_fields<orvan::engine::Request>(
    const std::filesystem::path&);

namespace orvan::engine {

// Nothing is caught here, so a failure in the general reader reaches the caller unchanged.
Run read_run_manifest(const std::filesystem::path& path) { return json::read_json_file<Run>(path); }

}  // namespace orvan::engine
