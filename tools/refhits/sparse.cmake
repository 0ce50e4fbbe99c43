# The sparse mapping run, its best-match table, and the run's diagnostic dumps.
set(SPARSE_SOURCES
  src/pipeline/sparse_matches.cpp
  src/output/matrix_events.cpp)
set(SPARSE_TESTS
  tests/sparse_matches_test.cpp
  tests/matrix_events_test.cpp)
# The sources compile in the split run's translation unit (split.cmake).
set(SPARSE_GROUPS "")
