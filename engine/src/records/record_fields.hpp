// Field declarations of every engine record: key, member and presence, in declaration order.
// Internal to the records library (.cpp files only).
#pragma once

#include <tuple>

#include "records/configuration.hpp"
#include "records/json_codec.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "records/tool.hpp"
#include "records/validated_file.hpp"

namespace orvan::engine::json {

// The tables can sit in a header included by several .cpp files because static constexpr data
// members are implicitly inline. A .cpp file that uses the codec of one of these types must
// include this header first, or it would not see the specialisation.
template <>
struct RecordInfo<Tool> {
  static constexpr std::string_view name = "Tool";
  static constexpr bool deny_unknown = true;
  // A tool cannot be given by path alone: a missing version or sha256 is an error.
  static constexpr auto fields = std::make_tuple(required("path", &Tool::path),
                                                 required("version", &Tool::version),
                                                 required("sha256", &Tool::sha256));
};

template <>
struct RecordInfo<DatabaseFile> {
  static constexpr std::string_view name = "DatabaseFile";
  static constexpr bool deny_unknown = true;
  // Also serves the expected list of DatabaseRecipe, so a change to these keys alters the recipe
  // format as well as the records declared here.
  static constexpr auto fields = std::make_tuple(
      required("relative_path", &DatabaseFile::relative_path), required("sha256", &DatabaseFile::sha256));
};

template <>
struct RecordInfo<Database> {
  static constexpr std::string_view name = "Database";
  static constexpr bool deny_unknown = true;
  // files must be present even when there is nothing to list; its absence is not taken as an empty
  // list.
  static constexpr auto fields = std::make_tuple(required("directory", &Database::directory),
                                                 required("version", &Database::version),
                                                 required("files", &Database::files));
};

template <>
struct RecordInfo<Tools> {
  static constexpr std::string_view name = "Tools";
  // With every field optional, an empty object is a valid Tools. Refusing unknown keys is what
  // catches a misspelled tool name, which would otherwise look the same as a tool left out.
  static constexpr bool deny_unknown = true;
  static constexpr auto fields = std::make_tuple(
      optional("readscrub", &Tools::readscrub), optional("graphasm", &Tools::graphasm),
      optional("graphasm_bin", &Tools::graphasm_bin), optional("markerhunt", &Tools::markerhunt),
      optional("lsearch_directory", &Tools::lsearch_directory));
};

template <>
struct RecordInfo<ReadyPipeline> {
  static constexpr std::string_view name = "ReadyPipeline";
  static constexpr bool deny_unknown = true;
  // All three parts are required, so a pipeline is described completely or not at all; the records
  // that hold one make the whole entry optional instead.
  static constexpr auto fields = std::make_tuple(required("tools", &ReadyPipeline::tools),
                                                 required("databases", &ReadyPipeline::databases),
                                                 required("mlst_lsearchdb", &ReadyPipeline::mlst_lsearchdb));
};

template <>
struct RecordInfo<Configuration> {
  static constexpr std::string_view name = "Configuration";
  // Extra keys are accepted at this level only. A nested record goes by the setting in its own
  // table, so an unknown key inside a Tools object is still refused.
  static constexpr bool deny_unknown = false;
  static constexpr auto fields = std::make_tuple(required("tools", &Configuration::tools),
                                                 optional("amr_database", &Configuration::amr_database),
                                                 optional("ready_pipeline", &Configuration::ready_pipeline));
};

template <>
struct RecordInfo<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr bool deny_unknown = true;
  // input_kind is required and has no default, so the kind is not inferred here from the files
  // listed.
  static constexpr auto fields = std::make_tuple(required("sample_id", &Sample::sample_id),
                                                 required("input_kind", &Sample::input_kind),
                                                 required("files", &Sample::files));
};

template <>
struct RecordInfo<Request> {
  static constexpr std::string_view name = "Request";
  // Needed because several fields may be left out: a misspelled allow_taxsorter_skip would
  // otherwise be dropped and the default used without notice.
  static constexpr bool deny_unknown = true;
  // The two allow_ switches are defaulted, so a request that does not mention them leaves them at
  // their empty value. threads and memory_gib have no such fallback and must be stated. The
  // optional entries differ in their third argument, so copying one as a pattern for a new field
  // also copies that choice.
  static constexpr auto fields = std::make_tuple(
      required("request_version", &Request::request_version),
      required("batch_name", &Request::batch_name), required("profile", &Request::profile),
      required("context", &Request::context),
      optional("expected_species", &Request::expected_species),
      required("threads", &Request::threads, "usize"),
      required("memory_gib", &Request::memory_gib, "usize"),
      defaulted("allow_taxsorter_skip", &Request::allow_taxsorter_skip),
      optional("readscrub_min_length", &Request::readscrub_min_length, true),
      defaulted("allow_mixed_sample", &Request::allow_mixed_sample),
      required("output_parent", &Request::output_parent), required("samples", &Request::samples),
      required("tools", &Request::tools), optional("amr_database", &Request::amr_database),
      optional("ready_pipeline", &Request::ready_pipeline, true));
};

template <>
struct RecordInfo<ValidatedFile> {
  static constexpr std::string_view name = "ValidatedFile";
  static constexpr bool deny_unknown = false;
  // The size, record and base counts are required along with the checksum, so a partly measured
  // file cannot be read back as a ValidatedFile.
  static constexpr auto fields = std::make_tuple(
      required("path", &ValidatedFile::path), required("sha256", &ValidatedFile::sha256),
      required("size_bytes", &ValidatedFile::size_bytes), required("records", &ValidatedFile::records),
      required("bases", &ValidatedFile::bases));
};

template <>
struct RecordInfo<Stage> {
  static constexpr std::string_view name = "Stage";
  static constexpr bool deny_unknown = false;
  // started_at is required, while return_code, finished_at and error are optional, so a stage that
  // has begun but not ended can be stored and read back.
  static constexpr auto fields = std::make_tuple(
      required("sample_id", &Stage::sample_id), required("name", &Stage::name),
      required("status", &Stage::status), required("command", &Stage::command),
      optional("return_code", &Stage::return_code), required("started_at", &Stage::started_at),
      optional("finished_at", &Stage::finished_at),
      required("expected_outputs", &Stage::expected_outputs), required("stdout", &Stage::stdout),
      required("stderr", &Stage::stderr), optional("error", &Stage::error));
};

template <>
struct RecordInfo<PlannedStage> {
  static constexpr std::string_view name = "PlannedStage";
  static constexpr bool deny_unknown = false;
  // Carries just the two keys that a Stage also uses to say which sample and which step it is;
  // status, command and times exist only in Stage.
  static constexpr auto fields = std::make_tuple(required("sample_id", &PlannedStage::sample_id),
                                                 required("name", &PlannedStage::name));
};

template <>
struct RecordInfo<Run> {
  static constexpr std::string_view name = "Run";
  static constexpr bool deny_unknown = false;
  // planned_stages is defaulted, so a run record without that key still reads, with an empty list,
  // whereas a missing stages key is an error. finished_at and error may be absent, which lets a
  // run be recorded before it ends.
  static constexpr auto fields = std::make_tuple(
      required("id", &Run::id), required("batch_name", &Run::batch_name),
      required("directory", &Run::directory), required("status", &Run::status),
      required("engine_pid", &Run::engine_pid), required("created_at", &Run::created_at),
      optional("finished_at", &Run::finished_at), required("snapshot", &Run::snapshot),
      required("inputs", &Run::inputs), required("stages", &Run::stages),
      defaulted("planned_stages", &Run::planned_stages), optional("error", &Run::error));
};

}  // namespace orvan::engine::json
