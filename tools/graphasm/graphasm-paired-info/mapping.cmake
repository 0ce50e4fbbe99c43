# Edge k-mer index, read mapping onto the graph, pair counting.
set(MAPPING_SOURCES
  src/edge_index.cpp
  src/canonique.cpp
  src/kmer_mapper.cpp
  src/sequence_mapper.cpp)
set(MAPPING_TESTS
  tests/edge_index_test.cpp
  tests/kmer_mapper_test.cpp
  tests/sequence_mapper_test.cpp)
