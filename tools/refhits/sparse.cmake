# The sparse mapping run, its best-match table, and the run's diagnostic dumps.
set(SPARSE_SOURCES
  src/pipeline/sparse_matches.cpp
  src/output/matrix_events.cpp)
set(SPARSE_TESTS
  tests/sparse_matches_test.cpp
  tests/matrix_events_test.cpp)
# The sources compile as one translation unit (see CMakeLists.txt).
set(SPARSE_GROUPS
  sparse src/pipeline/sparse_matches.cpp src/output/matrix_events.cpp)
