# The sparse mapping run, its best-match table, and the run's diagnostic dumps.
set(SPARSE_SOURCES)
set(SPARSE_TESTS)
