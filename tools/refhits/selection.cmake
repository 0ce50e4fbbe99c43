# Query k-mer step and template selection.
set(SELECTION_SOURCES
  src/pipeline/input_fidele.cpp
  src/kmers/seqmenttree.cpp
  src/pipeline/hit_records.cpp
  src/kmers/scan.cpp
  src/kmers/proximity.cpp
  src/kmers/pair_selection.cpp
  src/kmers/savekmers.cpp
  src/pipeline/step.cpp)
set(SELECTION_TESTS
  tests/seqmenttree_test.cpp
  tests/hit_records_test.cpp
  tests/scan_test.cpp
  tests/proximity_test.cpp
  tests/pair_selection_test.cpp
  tests/savekmers_test.cpp
  tests/step_test.cpp)
