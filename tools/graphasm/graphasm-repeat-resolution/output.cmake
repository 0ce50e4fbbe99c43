# Stages after path extension and the contig, scaffold and path output.
set(OUTPUT_SOURCES
  src/scaffold.cpp
  src/scaffold_breaker.cpp)
set(OUTPUT_LIBS orvan_graphasm_output orvan_graphasm_simplification)
set(OUTPUT_TESTS
  tests/scaffold_test.cpp
  tests/scaffold_breaker_test.cpp)
