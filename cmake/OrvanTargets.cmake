# Shared compile settings and helpers for every wing of the project.
set(ORVAN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/OrvanSanitizeScope.cmake)

# Our own code builds warning-free; outside headers come in as SYSTEM includes.
add_library(orvan_warnings INTERFACE)
target_compile_options(orvan_warnings INTERFACE -Wall -Wextra -Werror)

add_library(orvan_flags INTERFACE)
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  # Baseline ISA for laptops of the last decade; wider kernels are dispatched at run time.
  # Test programs' own sources (ORVAN_TEST_CODE) compile at -O0: the code under test is the
  # libraries', built at -O2, and the tests' own code (assertions, fixtures, the test framework's
  # templates) runs briefly. A grouped test source compiles in 70-85 % of its -Og time.
  target_compile_options(orvan_flags INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:ORVAN_TEST_CODE>>,-O0,-O2> -march=x86-64-v2)
endif()
if(ORVAN_SANITIZE)
  target_compile_options(orvan_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Not position-independent: a sanitized program carries close to a million pointers in its check
  # data, which the loader would relocate at every start (a third of a second per test process).
  target_link_options(orvan_flags INTERFACE -fsanitize=address,undefined -no-pie)
  # Line tables (-g1) are all the sanitizers' reports need (file, line, function), and cost far
  # less to write and link than full -g.
  target_compile_options(orvan_flags INTERFACE -g1)
endif()
target_link_libraries(orvan_flags INTERFACE orvan_warnings)

# orvan_unit_header(): declares orvan_unit_pch, whose precompiled header (the standard library's
# headers that most library and program units include) every orvan_library and
# orvan_program unit uses (ORVAN_UNIT_PCH). Parsing them costs about 1.5 s of CPU in each of some
# 300 units per build, loading the compiled header a fifth of that. The compiler takes the header
# only in a unit compiled with the same options and the same definitions of the macros it reads
# (-Winvalid-pch, an error under -Werror), so every such unit takes the same ones through
# orvan_unit_defs: fmt's, oneTBB's (TBB_USE_DEBUG in the debug build) and -pthread, whether it
# uses them or not. A unit that cannot take the header sets SKIP_PRECOMPILE_HEADERS with a
# comment why (CONTRIBUTING.md, "Build speed"). Call after fmt, oneTBB and Threads are found.
option(ORVAN_UNIT_PCH "Library and program units share one precompiled header" ON)
add_library(orvan_unit_defs INTERFACE)
function(orvan_unit_header)
  # fmt and oneTBB are linked by every library and program already (through the base library):
  # here for their definitions. -pthread (_REENTRANT) comes with some outside libraries' flags.
  target_link_libraries(orvan_unit_defs INTERFACE fmt::fmt TBB::tbb Threads::Threads)
  target_compile_options(orvan_unit_defs INTERFACE -pthread)
  if(NOT ORVAN_UNIT_PCH OR TARGET orvan_unit_pch)
    return()
  endif()
  set(_file ${PROJECT_BINARY_DIR}/orvan_unit_pch.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT "// Generated: the unit that compiles the library and program units' shared header.\n")
  add_library(orvan_unit_pch OBJECT EXCLUDE_FROM_ALL ${_file})
  target_link_libraries(orvan_unit_pch PRIVATE orvan_flags orvan_unit_defs)
  # The standard headers that about half of the units or more reach. Not fmt's: its core.h sets
  # "#pragma GCC optimize" in a debug build, which the compiled header carries into the whole unit
  # (the sanitizer build's units would compile at -Og, its vector kernels not at all).
  target_precompile_headers(orvan_unit_pch PRIVATE
    <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <filesystem> <functional> <iomanip>
    <iterator> <limits> <map> <memory> <optional> <span> <sstream> <stdexcept> <string>
    <string_view> <system_error> <tuple> <unordered_map> <utility> <variant> <vector>)
endfunction()

# orvan_unit_flags(<target>): the options every library and program unit compiles with, and the
# shared precompiled header where there is one.
function(orvan_unit_flags name)
  target_link_libraries(${name} PRIVATE orvan_flags orvan_unit_defs)
  if(TARGET orvan_unit_pch)
    target_precompile_headers(${name} REUSE_FROM orvan_unit_pch)
  endif()
endfunction()

# orvan_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose public headers live in <wing>/include.
function(orvan_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  orvan_unit_flags(${name})
endfunction()

# orvan_program(<name> SOURCES ... LIBS ...): a program installed into the build's bin folder.
function(orvan_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  orvan_unit_flags(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  # The deliverables' list (programs.txt beside bin/, written at the end of the configuration): a
  # bundle takes these programs only, never a stale file left in bin/.
  set_property(GLOBAL APPEND PROPERTY ORVAN_PROGRAMS ${name})
endfunction()

# orvan_embed_paths(<target> [TEST_DIR <folder>] [IN_HEADER]): gives a test or benchmark program the
# ORVAN_SOURCE_DIR, ORVAN_BINARY_DIR and ORVAN_TEST_DIR expressions (cmake/paths/orvan_paths.hpp).
# The absolute folders live in one small generated source of the program, never in a compile
# line or a shared header, so the compiler cache serves clones of the tree in other folders.
# IN_HEADER: the program's precompiled header brings orvan_paths.hpp (test programs, see
# orvan_test_header), so only the generated source is given it on its compile line.
function(orvan_embed_paths name)
  cmake_parse_arguments(A "IN_HEADER" "TEST_DIR" "" ${ARGN})
  if(NOT A_TEST_DIR)
    set(A_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(ORVAN_PATHS_TARGET ${name})
  set(ORVAN_PATHS_SOURCE ${PROJECT_SOURCE_DIR})
  set(ORVAN_PATHS_BINARY ${PROJECT_BINARY_DIR})
  set(ORVAN_PATHS_TEST ${A_TEST_DIR})
  set(_generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  configure_file(${ORVAN_CMAKE_DIR}/paths/orvan_paths.cpp.in ${_generated} @ONLY)
  target_sources(${name} PRIVATE ${_generated})
  # Compiled anew in every clone: it sees the header's declarations only (no standard header),
  # so that it costs a few hundredths of a second instead of most of one.
  set_source_files_properties(${_generated} PROPERTIES COMPILE_DEFINITIONS ORVAN_PATHS_GENERATED)
  # Found through -I, so the compile line holds no absolute path that the cache would see.
  target_include_directories(${name} PRIVATE ${ORVAN_CMAKE_DIR}/paths)
  if(A_IN_HEADER)
    # A precompiled header must come first in a unit: the generated source, which includes
    # nothing, skips it and names the paths header itself.
    set_source_files_properties(${_generated} TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                COMPILE_OPTIONS "-include;orvan_paths.hpp")
  else()
    target_compile_options(${name} PRIVATE "SHELL:-include orvan_paths.hpp")
  endif()
endfunction()

# orvan_test_header(): declares orvan_test_pch, whose precompiled header (the test framework and
# cmake/paths/orvan_paths.hpp) every test program's units use (ORVAN_TEST_PCH). GoogleTest's headers
# cost 1.5-2 s of CPU in each of some 160 test units per build; loading the compiled header costs a
# tenth of that, and it is compiled once per build folder. One header for all: a program's own
# header would be compiled again for each of the ~140 programs, most of which are one unit. Every
# test unit is compiled with the same options (orvan_flags, ORVAN_TEST_CODE), which the compiler
# checks (-Winvalid-pch, an error under -Werror). Call after GTest is found.
option(ORVAN_TEST_PCH "Test programs share one precompiled header of the test framework" ON)
function(orvan_test_header)
  if(NOT ORVAN_BUILD_TESTS OR NOT ORVAN_TEST_PCH OR TARGET orvan_test_pch)
    return()
  endif()
  set(_file ${PROJECT_BINARY_DIR}/orvan_test_pch.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT "// Generated: the unit that compiles the test programs' shared header.\n")
  add_library(orvan_test_pch OBJECT EXCLUDE_FROM_ALL ${_file})
  set_target_properties(orvan_test_pch PROPERTIES ORVAN_TEST_CODE ON)
  target_link_libraries(orvan_test_pch PRIVATE orvan_flags GTest::gtest GTest::gmock)
  target_include_directories(orvan_test_pch PRIVATE ${ORVAN_CMAKE_DIR}/paths)
  target_precompile_headers(orvan_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <orvan_paths.hpp>)
endfunction()

# orvan_test(<name> SOURCES ... LIBS ... [TIMEOUT <s>] [COST <release s> [<sanitizer s>]] [SHARDS <n>]
#             [GROUPED [APART <source>...]]): a GoogleTest program registered with ctest. GROUPED compiles
# its test files as one translation unit (see orvan_source_groups), but for those kept APART (file-local
# names that meet another file's). Tests find fixtures through ORVAN_TEST_DIR (the wing's folder), the
# tree through ORVAN_SOURCE_DIR and built programs through ORVAN_BINARY_DIR.
# Under ORVAN_SANITIZE only the programs the sanitizer pass covers are built and registered (see
# cmake/OrvanSanitizeScope.cmake); the others stay as targets outside "all", so a wing may still
# name them. With ORVAN_RELEASE_COVERED_TESTS off (the whole test command's release pass), a release
# build leaves out the programs the sanitizer pass covers in the same way: they run in that pass.
# Every registered test carries the ctest label "sanitize" or "release-only".
# Shards: a program runs as few processes as its length allows. Each process pays its start and end
# (a hundredth of a second in the release build, a fifth sanitized, where the leak check scans the
# program's data at exit) and the first use of what its cases share, so a short program runs as
# one. A program that runs more than about four seconds in a pass says how long: COST gives the
# seconds of its whole run (whole numbers, ctest -j 2 on two cores) in the release pass and, when the
# sanitizer pass covers it, in that pass. It then runs as one shard per started ten seconds of the
# pass, each running its share of the cases in one process, so that two cores share a long program
# to the end; and each shard carries its share of COST, so that ctest starts the long ones first,
# even in a fresh clone, which lacks the times of an earlier run (a COST also outranks those).
# SHARDS <n> sets the count by hand. A shard's time limit is that of the whole program: 1800 s, or
# TIMEOUT if larger.
function(orvan_test name)
  if(NOT ORVAN_BUILD_TESTS)
    return()
  endif()
  orvan_sanitizer_covers(${name} _covered)
  # Left out of this build (still a target outside "all"): in the sanitizer pass, a program it does
  # not cover; in a release build that leaves them to that pass, a program it covers.
  set(_left_out FALSE)
  if(ORVAN_SANITIZE AND NOT _covered)
    set(_left_out TRUE)
  elseif(NOT ORVAN_SANITIZE AND _covered AND NOT ORVAN_RELEASE_COVERED_TESTS)
    set(_left_out TRUE)
  endif()
  cmake_parse_arguments(A "GROUPED" "TIMEOUT;SHARDS" "SOURCES;LIBS;APART;COST" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES ORVAN_TEST_CODE ON)
  if(A_GROUPED)
    # The test files compile as one translation unit, but for those kept APART.
    set(_grouped "")
    foreach(_src IN LISTS A_SOURCES)
      if(_src MATCHES "\\.cpp$" AND NOT IS_ABSOLUTE ${_src} AND NOT _src IN_LIST A_APART)
        list(APPEND _grouped ${_src})
      endif()
    endforeach()
    list(LENGTH _grouped _count)
    if(_count GREATER 1)
      orvan_source_groups(${name} all ${_grouped})
    endif()
  endif()
  if(_left_out)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_link_libraries(${name} PRIVATE orvan_flags ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The kill tracer, and the shared test header that names it (orvan/base/kill_at_call.hpp).
  if(TARGET orvan_kill_at_call)
    add_dependencies(${name} orvan_kill_at_call)
  endif()
  if(TARGET orvan_base_test_support)
    target_link_libraries(${name} PRIVATE orvan_base_test_support)
  endif()
  if(TARGET orvan_test_pch)
    target_precompile_headers(${name} REUSE_FROM orvan_test_pch)
    orvan_embed_paths(${name} IN_HEADER)
  else()
    orvan_embed_paths(${name})
  endif()
  if(_left_out)
    return()
  endif()
  # A shard runs many cases one after another: its time limit is that of the whole program.
  if(NOT A_TIMEOUT OR A_TIMEOUT LESS 1800)
    set(A_TIMEOUT 1800)
  endif()
  if(_covered)
    set(_label sanitize)
  else()
    set(_label release-only)
  endif()
  # The program's seconds in this pass (0 when it is short), then its shards and their cost.
  set(_seconds 0)
  if(A_COST)
    list(LENGTH A_COST _given)
    if(_covered AND _given LESS 2)
      message(FATAL_ERROR "orvan_test(${name}): the sanitizer pass covers it, COST needs that pass's seconds too")
    endif()
    if(ORVAN_SANITIZE)
      list(GET A_COST 1 _seconds)
    else()
      list(GET A_COST 0 _seconds)
    endif()
    if(NOT _seconds MATCHES "^[0-9]+$")
      message(FATAL_ERROR "orvan_test(${name}): COST takes whole seconds, not ${_seconds}")
    endif()
  endif()
  if(NOT A_SHARDS)
    math(EXPR A_SHARDS "(${_seconds} + 9) / 10")
    if(A_SHARDS LESS 1)
      set(A_SHARDS 1)
    endif()
  endif()
  math(EXPR _tenths "${_seconds} * 10 / ${A_SHARDS}")
  math(EXPR _whole "${_tenths} / 10")
  math(EXPR _tenth "${_tenths} % 10")
  math(EXPR _last "${A_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    set(_test "${name}[${_i}/${A_SHARDS}]")
    add_test(NAME ${_test} COMMAND ${name})
    set_tests_properties(${_test} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${_i}"
      TIMEOUT ${A_TIMEOUT} LABELS ${_label})
    if(_seconds GREATER 0)
      set_tests_properties(${_test} PROPERTIES COST ${_whole}.${_tenth})
    endif()
  endforeach()
endfunction()

# orvan_source_groups(<target> <group> <source> [<source>...] [<group> ...]): compiles each named
# group of a target's sources (paths relative to the current folder, ending in .cpp) as one
# translation unit, so that their shared headers (GoogleTest above all) are parsed once per group
# instead of once per file. A group is a word that does not end in ".cpp"; the sources follow it.
# The grouping source includes its members by paths relative to the current folder, never by
# absolute ones, so the compiler cache still serves clones of the tree in other folders. Members
# of one group share a translation unit: their file-local names must not collide.
function(orvan_source_groups target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(_group "")
  set(_members "")
  set(_groups "")
  foreach(_arg IN LISTS ARGN)
    if(_arg MATCHES "\\.cpp$")
      if(NOT _group)
        message(FATAL_ERROR "orvan_source_groups(${target}): ${_arg} comes before any group name")
      endif()
      list(APPEND _members_${_group} ${_arg})
    else()
      set(_group ${_arg})
      list(APPEND _groups ${_group})
    endif()
  endforeach()
  foreach(_g IN LISTS _groups)
    set(_text "// Generated: the ${_g} group of ${target}, one translation unit.\n")
    foreach(_src IN LISTS _members_${_g})
      string(APPEND _text "#include \"${_src}\"\n")
      set_source_files_properties(${_src} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_group_${_g}.cpp)
    file(CONFIGURE OUTPUT ${_file} CONTENT "${_text}")
    target_sources(${target} PRIVATE ${_file})
  endforeach()
  # Found through -I (which the cache rewrites relative to the tree), not beside the grouping file.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
