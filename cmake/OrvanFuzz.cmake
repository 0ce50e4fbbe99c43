# Fuzz targets (libFuzzer with the address and undefined-behaviour sanitizers) for the
# stand-alone builds in <wing>/tests/fuzz. The base library and the wing's own sources are
# compiled for the fuzz build, so that they carry the fuzzer's coverage instrumentation and
# the sanitizers. The fuzzer runtime is clang's; with no clang installed nothing is added.
include_guard(GLOBAL)
set(ORVAN_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

if(CMAKE_SOURCE_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/OrvanCompression.cmake)
find_package(OpenSSL REQUIRED)
find_package(TBB REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# Line tables (-g1) are what a crash report needs (file, line, function), at less compile and
# link time than full -g.
# clang: its own coverage instrumentation and fuzzer runtime. GCC: comparison tracing and
# function-entry counters (cmake/fuzz_gcc_coverage.cc) linked with clang's fuzzer runtime, for
# code that clang cannot compile.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_orvan_fuzz_compile -g1 -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                          -fno-sanitize-recover=undefined)
  set(_orvan_fuzz_link -fsanitize=fuzzer,address,undefined)
  set(_orvan_fuzz_extra_sources)
  set(ORVAN_FUZZ_ENABLED ON)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a OUTPUT_VARIABLE _fuzzer_runtime
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _found)
  if(_found EQUAL 0 AND EXISTS "${_fuzzer_runtime}")
    set(_orvan_fuzz_compile -g1 -O1 -fno-omit-frame-pointer -fsanitize=address,undefined
                            -fno-sanitize-recover=undefined -fsanitize-coverage=trace-cmp -finstrument-functions
                            -finstrument-functions-exclude-file-list=/usr/include,/usr/lib)
    set(_orvan_fuzz_link -fsanitize=address,undefined ${_fuzzer_runtime})
    set(_orvan_fuzz_extra_sources ${CMAKE_CURRENT_LIST_DIR}/fuzz_gcc_coverage.cc)
    set(ORVAN_FUZZ_ENABLED ON)
  endif()
endif()

# orvan_fuzz_library(<name> SOURCES <files...> [INCLUDES <dirs...>] [LIBS <fuzz libraries...>]):
# sources shared by several targets, compiled once with the fuzzer's instrumentation. The base
# library is one. A wing that needs another wing's sources declares that wing's library the same
# way (the first declaration stands) and links it, so that one build compiles them once.
function(orvan_fuzz_library name)
  if(NOT ORVAN_FUZZ_ENABLED OR TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${name} STATIC ${F_SOURCES})
  target_include_directories(${name} PUBLIC ${ORVAN_ROOT}/libs/base/include ${F_INCLUDES})
  if(F_LIBS)
    target_link_libraries(${name} PUBLIC ${F_LIBS})
  endif()
  # The base library after every other: a static link takes symbols only from what follows.
  if(NOT name STREQUAL "orvan_fuzz_base")
    target_link_libraries(${name} PUBLIC orvan_fuzz_base)
  endif()
  target_compile_options(${name} PRIVATE ${_orvan_fuzz_compile})
  target_link_libraries(${name} PUBLIC fmt::fmt nlohmann_json::nlohmann_json ZLIB::ZLIB BZip2::BZip2 LibLZMA::LibLZMA
                                       PkgConfig::ZSTD PkgConfig::DEFLATE PkgConfig::ISAL OpenSSL::Crypto TBB::tbb Threads::Threads)
  target_link_options(${name} PUBLIC -fsanitize=address,undefined)
endfunction()

file(GLOB _orvan_base_sources CONFIGURE_DEPENDS ${ORVAN_ROOT}/libs/base/src/*.cpp)
# No fuzz target reads a command line: the parser's unit (the heaviest of the library) stays out.
list(FILTER _orvan_base_sources EXCLUDE REGEX "/src/cli\\.cpp$")
# The JSON type's single copy is made only without optimisation; at the fuzz build's -O1 that unit
# is empty and would only parse the library's headers.
list(FILTER _orvan_base_sources EXCLUDE REGEX "/src/json_instances\\.cpp$")
orvan_fuzz_library(orvan_fuzz_base SOURCES ${_orvan_base_sources})

# orvan_fuzz_target(<name> SOURCES <files...> [LIBS <fuzz libraries...>] [INCLUDES <dirs...>])
function(orvan_fuzz_target name)
  if(NOT ORVAN_FUZZ_ENABLED)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${_orvan_fuzz_extra_sources})
  # fuzz_support.hpp, shared by the targets of every wing.
  target_include_directories(${name} PRIVATE ${F_INCLUDES} ${ORVAN_ROOT}/libs/base/tests/fuzz)
  target_compile_options(${name} PRIVATE ${_orvan_fuzz_compile})
  if(_orvan_fuzz_extra_sources)
    set_source_files_properties(${_orvan_fuzz_extra_sources} PROPERTIES COMPILE_OPTIONS "-fno-instrument-functions")
  endif()
  target_link_options(${name} PRIVATE ${_orvan_fuzz_link})
  target_link_libraries(${name} PRIVATE ${F_LIBS} orvan_fuzz_base)
endfunction()
