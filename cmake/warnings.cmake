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

# A test binary of one layer, run by CTest. It gets the host fakes; a layer from the screen
# up names ruk_test_support for the console over them.
function(ruk_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  ruk_set_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ruk_test_support_host GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "RUK_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# A layer library made of the sources of its folder matching `glob` (default *.cpp);
# an interface library while the folder has none yet.
function(ruk_layer name)
  cmake_parse_arguments(L "" "" "GLOB;EXCLUDE;DEPS" ${ARGN})
  if(NOT L_GLOB)
    set(L_GLOB *.cpp)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${L_GLOB})
  foreach(pattern ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    ruk_library(${name} ${sources})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()
