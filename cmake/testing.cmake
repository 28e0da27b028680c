# vantrosa_test(NAME SOURCES... LIBS... [PRIVATE_TMP])
#
# One GoogleTest executable per tested file. PRIVATE_TMP runs the whole
# executable inside its own mount namespace with an empty tmpfs on /tmp, so a
# test that reads or writes the fixed hand-off paths neither sees the
# machine's /tmp nor races another test doing the same.
#
# A fuzzing build (FUZZ) has no test framework: there the test stays
# declared, so that the lines naming it still hold, but is never built.
# A build without tests (BUILD_TESTING off, as for a package) declares
# nothing: lines that name a test sit inside if(BUILD_TESTING).
function(vantrosa_test name)
  cmake_parse_arguments(ARG "PRIVATE_TMP" "" "SOURCES;LIBS" ${ARGN})
  if(FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    return()
  endif()
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VANTROSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANTROSA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_PRIVATE_TMP)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-private-tmp $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
