# Per-read outputs of an assembled template.
set(PERREAD_SOURCES
  src/output/hit_outputs.cpp)
set(PERREAD_TESTS
  tests/hit_outputs_test.cpp
  tests/perread_run_test.cpp)
