# Query k-mer step and template selection.
set(SELECTION_SOURCES
  src/pipeline/input_fidele.cpp
  src/kmers/seqmenttree.cpp
  src/pipeline/hit_records.cpp
  src/kmers/scan.cpp
  src/kmers/proximity.cpp
  src/kmers/pair_selection.cpp
  src/kmers/savekmers.cpp
  src/kmers/kmeranker.cpp
  src/kmers/ankers.cpp
  src/kmers/chain_selection.cpp
  src/kmers/hmm.cpp
  src/pipeline/step.cpp
  src/pipeline/selection_stage.cpp)
set(SELECTION_TESTS
  tests/seqmenttree_test.cpp
  tests/hit_records_test.cpp
  tests/scan_test.cpp
  tests/proximity_test.cpp
  tests/pair_selection_test.cpp
  tests/savekmers_test.cpp
  tests/step_test.cpp
  tests/selection_stage_test.cpp
  tests/chain_test.cpp
  tests/real_genes_selection_test.cpp)
# The sources compile in these groups, one translation unit each (see CMakeLists.txt).
set(SELECTION_GROUPS
  kmers src/pipeline/input_fidele.cpp src/kmers/seqmenttree.cpp src/pipeline/hit_records.cpp
    src/kmers/scan.cpp src/kmers/proximity.cpp src/kmers/pair_selection.cpp src/kmers/savekmers.cpp
  anchors src/kmers/kmeranker.cpp src/kmers/ankers.cpp src/kmers/chain_selection.cpp src/kmers/hmm.cpp
  query_step src/pipeline/step.cpp src/pipeline/selection_stage.cpp)
