# The search commands' files (see CMakeLists.txt).
set(SEARCH_SOURCES)
set(SEARCH_TESTS)
set(SEARCH_RULES_TESTS)
set(SEARCH_LIBS)
