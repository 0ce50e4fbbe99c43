# Edge k-mer index, read mapping onto the graph, pair counting.
set(MAPPING_SOURCES
  src/edge_index.cpp
  src/canonique.cpp)
set(MAPPING_TESTS
  tests/edge_index_test.cpp)
