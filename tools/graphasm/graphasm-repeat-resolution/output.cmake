# Stages after path extension and the contig, scaffold and path output.
set(OUTPUT_SOURCES
  src/scaffold.cpp
  src/scaffold_breaker.cpp
  src/gap_analyzer.cpp
  src/overlap_remover.cpp
  src/path_polisher.cpp
  src/loop_traverser.cpp
  src/debug_output.cpp)
set(OUTPUT_LIBS orvan_graphasm_output orvan_graphasm_simplification orvan_graphasm_paired_info ssw)
set(OUTPUT_TESTS
  tests/scaffold_test.cpp
  tests/scaffold_breaker_test.cpp
  tests/gap_analyzer_test.cpp
  tests/overlap_remover_test.cpp
  tests/path_polisher_test.cpp
  tests/loop_traverser_test.cpp
  tests/debug_output_test.cpp)
