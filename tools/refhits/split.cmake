# The split-database run: its part streams and their merge.
set(SPLIT_SOURCES)
set(SPLIT_TESTS)
