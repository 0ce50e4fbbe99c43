# Fuzz targets (libFuzzer with the address and undefined-behaviour sanitizers) for the
# stand-alone builds in <wing>/tests/fuzz. The base library and the wing's own sources are
# compiled for the fuzz build, so that they carry the fuzzer's coverage instrumentation and
# the sanitizers; the targets need clang, and with any other compiler nothing is added.
include_guard(GLOBAL)
set(ORVAN_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

if(CMAKE_SOURCE_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(TBB REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

set(_orvan_fuzz_compile -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                        -fno-sanitize-recover=undefined)

# orvan_fuzz_library(<name> SOURCES <files...> [INCLUDES <dirs...>]): sources shared by
# several targets, compiled once with the fuzzer's instrumentation. The base library is one.
function(orvan_fuzz_library name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${F_SOURCES})
  target_include_directories(${name} PUBLIC ${ORVAN_ROOT}/libs/base/include ${F_INCLUDES})
  target_compile_options(${name} PRIVATE ${_orvan_fuzz_compile})
  target_link_libraries(${name} PUBLIC fmt::fmt nlohmann_json::nlohmann_json ZLIB::ZLIB BZip2::BZip2 LibLZMA::LibLZMA
                                       PkgConfig::ZSTD PkgConfig::DEFLATE OpenSSL::Crypto TBB::tbb Threads::Threads)
  target_link_options(${name} PUBLIC -fsanitize=address,undefined)
endfunction()

file(GLOB _orvan_base_sources CONFIGURE_DEPENDS ${ORVAN_ROOT}/libs/base/src/*.cpp)
orvan_fuzz_library(orvan_fuzz_base SOURCES ${_orvan_base_sources})

# orvan_fuzz_target(<name> SOURCES <files...> [LIBS <fuzz libraries...>] [INCLUDES <dirs...>])
function(orvan_fuzz_target name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_compile_options(${name} PRIVATE ${_orvan_fuzz_compile})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS} orvan_fuzz_base)
endfunction()
