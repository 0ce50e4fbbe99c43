# Stages after path extension and the contig, scaffold and path output.
set(OUTPUT_SOURCES)
set(OUTPUT_TESTS)
