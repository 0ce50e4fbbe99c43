# Pair-information store, bounded path search, statistics and distance estimation.
set(STORE_SOURCES
  src/clustered_index.cpp)
set(STORE_TESTS
  tests/path_processor_test.cpp
  tests/clustered_index_test.cpp)
