# vantrosa_fuzz(NAME SOURCES... LIBS...)
#
# One libFuzzer target per parser of outside input, declared beside the file
# it fuzzes (or in tests/fuzz/ when it needs code no product folder holds),
# built only when the build is configured with -DFUZZ=ON (with clang, see
# scripts/fuzz); otherwise it declares nothing. Every target joins the `fuzz`
# target, so that `cmake --build DIR --target fuzz` builds the harnesses and
# only what they link, and lands in DIR/fuzz/.
function(vantrosa_fuzz name)
  if(NOT FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz ${name})
endfunction()
