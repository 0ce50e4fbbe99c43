# The program entry, the mapping run, query input and the result files.
set(RUN_SOURCES)
set(RUN_TESTS)
