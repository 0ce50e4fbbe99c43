# The program entry, the mapping run, query input and the result files.
set(RUN_SOURCES
  src/pipeline/mapping_options.cpp
  src/pipeline/support_checks.cpp
  src/pipeline/mapping_entry.cpp
  src/output/usage.cpp
  src/pipeline/query_input.cpp
  src/pipeline/stream_steps.cpp
  src/output/result_table.cpp
  src/pipeline/dist.cpp
  src/pipeline/trim_command.cpp
  src/pipeline/merge.cpp
  src/output/assembly_texts.cpp
  src/output/variant_rows.cpp
  src/pipeline/run_driver.cpp
  src/output/run_dumps.cpp
  src/pipeline/sparse_run.cpp)
set(RUN_TESTS
  tests/mapping_options_test.cpp
  tests/mapping_entry_test.cpp
  tests/query_input_test.cpp
  tests/stream_steps_test.cpp
  tests/result_table_test.cpp
  tests/dist_test.cpp
  tests/trim_command_test.cpp
  tests/merge_test.cpp
  tests/assembly_texts_test.cpp
  tests/variant_rows_test.cpp
  tests/run_driver_test.cpp
  tests/run_dumps_test.cpp
  tests/sparse_run_test.cpp)
# The sources compile in these groups, one translation unit each (see CMakeLists.txt).
set(RUN_GROUPS
  options src/pipeline/mapping_options.cpp src/pipeline/support_checks.cpp src/pipeline/mapping_entry.cpp
    src/output/usage.cpp src/pipeline/dist.cpp src/pipeline/trim_command.cpp
  input src/pipeline/query_input.cpp src/pipeline/stream_steps.cpp src/pipeline/merge.cpp
  results src/output/result_table.cpp src/output/assembly_texts.cpp src/output/variant_rows.cpp
    src/output/run_dumps.cpp
  driver src/pipeline/run_driver.cpp src/pipeline/sparse_run.cpp)
