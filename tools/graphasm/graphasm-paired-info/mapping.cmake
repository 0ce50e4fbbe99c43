# Edge k-mer index, read mapping onto the graph, pair counting.
set(MAPPING_SOURCES
  src/edge_index.cpp
  src/canonique.cpp
  src/kmer_mapper.cpp
  src/sequence_mapper.cpp
  src/long_read_storage.cpp
  src/pair_info_count.cpp
  src/single_read_mapping.cpp)
# Seconds of its test program in the release and sanitizer passes (see orvan_test).
set(MAPPING_COST 6 45)
set(MAPPING_TESTS
  tests/edge_index_test.cpp
  tests/kmer_mapper_test.cpp
  tests/sequence_mapper_test.cpp
  tests/long_read_storage_test.cpp
  tests/pair_info_count_test.cpp
  tests/single_read_mapping_test.cpp)
