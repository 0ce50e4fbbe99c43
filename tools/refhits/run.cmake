# The program entry, the mapping run, query input and the result files.
set(RUN_SOURCES
  src/pipeline/mapping_options.cpp
  src/pipeline/support_checks.cpp
  src/pipeline/mapping_entry.cpp
  src/output/usage.cpp
  src/pipeline/query_input.cpp
  src/pipeline/stream_steps.cpp
  src/output/result_table.cpp
  src/pipeline/dist.cpp)
set(RUN_TESTS
  tests/mapping_options_test.cpp
  tests/mapping_entry_test.cpp
  tests/query_input_test.cpp
  tests/stream_steps_test.cpp
  tests/result_table_test.cpp
  tests/dist_test.cpp)
