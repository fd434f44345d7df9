# One place for the warning flags of every target.
function(ruk_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast
                                           -Woverloaded-virtual)
  # GCC 12 at -O3 reports std::string concatenations as overlapping copies (a known false
  # positive of -Wrestrict), so optimised builds would not pass -Werror.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(RUK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library of this project: warnings on, headers found from the project root.
function(ruk_library name)
  add_library(${name} ${ARGN})
  ruk_set_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# The CTest label of the tests in folder `folder` of tests/: e2e for the built program run
# whole, tools for the stand-in programs run as programs, unit for the rest (seconds).
function(ruk_test_label folder out)
  if(folder MATCHES "^(e2e|install)$")
    set(${out} e2e PARENT_SCOPE)
  elseif(folder MATCHES "^(tools|scan)$")
    set(${out} tools PARENT_SCOPE)
  else()
    set(${out} unit PARENT_SCOPE)
  endif()
endfunction()

# The tests of test binary `name` that read the shared ZIP corpus beside the clone, as gtest
# patterns, named before its ruk_test: they carry the label `corpus`, the only tests that
# may skip in a clone with nothing beside it.
function(ruk_corpus_tests name)
  set_property(GLOBAL PROPERTY RUK_CORPUS_TESTS_${name} ${ARGN})
endfunction()

# A test binary of one layer, run by CTest and labelled by its folder (the corpus tests by
# `corpus` alone). It gets the host fakes; a layer from the screen up names ruk_test_support
# for the console over them.
function(ruk_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  ruk_set_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ruk_test_support_host GTest::gtest GTest::gtest_main)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  ruk_test_label(${folder} label)
  set(environment ENVIRONMENT "RUK_BUILD_DIR=${CMAKE_BINARY_DIR}")
  get_property(corpus GLOBAL PROPERTY RUK_CORPUS_TESTS_${name})
  if(corpus)
    list(JOIN corpus ":" corpus_filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         TEST_FILTER "${corpus_filter}" TEST_LIST ${name}_CORPUS_TESTS
                         PROPERTIES ${environment} LABELS corpus)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         TEST_FILTER "-${corpus_filter}" PROPERTIES ${environment} LABELS ${label})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES ${environment} LABELS ${label})
  endif()
endfunction()

# A layer library: its sources, listed (so that every file's library can be read here), and
# the layers it may use.
function(ruk_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  ruk_library(${name} ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()
