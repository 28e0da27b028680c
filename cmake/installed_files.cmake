# `cmake --install` and cpack copy what the build has made without building
# anything. After a partial build (a few targets built by hand) the first
# missing file would stop them half-way with CMake's own error about one
# path. Instead, before anything is copied, the installation checks every
# file that it takes from this build and, if one is missing, stops at once
# naming the targets to build.
#
# Nothing here lists what is installed: the check reads the installation's
# own rules (every directory's cmake_install.cmake) and looks there for the
# file of every target the project declares, so a newly installed program is
# covered as soon as it has its install() rule. A custom target whose outputs
# are installed names them in its VANTROSA_BUILT_FILES property.
#
# This file is included before any install() rule, so that the check runs
# first; vantrosa_check_installed_files() is called once every directory has
# been added.

set(vantrosa_built_files_list "${CMAKE_BINARY_DIR}/CMakeFiles/vantrosa-built-files.cmake")
install(CODE "set(vantrosa_built_files_list \"${vantrosa_built_files_list}\")")
# Inline rather than a function, so that the message comes without a CMake
# call stack under it.
install(CODE [[
  include("${vantrosa_built_files_list}")
  set(vantrosa_unbuilt "")
  foreach(vantrosa_script IN LISTS vantrosa_install_scripts)
    file(READ "${vantrosa_script}" vantrosa_rules)
    foreach(vantrosa_entry IN LISTS vantrosa_built_files)
      string(REPLACE "|" ";" vantrosa_entry "${vantrosa_entry}")
      list(GET vantrosa_entry 0 vantrosa_target)
      list(GET vantrosa_entry 1 vantrosa_file)
      if(NOT EXISTS "${vantrosa_file}")
        string(FIND "${vantrosa_rules}" "\"${vantrosa_file}\"" vantrosa_at)
        if(vantrosa_at GREATER -1)
          list(APPEND vantrosa_unbuilt "${vantrosa_target}")
        endif()
      endif()
    endforeach()
  endforeach()
  if(vantrosa_unbuilt)
    list(REMOVE_DUPLICATES vantrosa_unbuilt)
    list(JOIN vantrosa_unbuilt " " vantrosa_unbuilt)
    message(FATAL_ERROR "Nothing installed: the build in ${vantrosa_build_dir} has not made "
      "everything that the installation takes from it. Not built: ${vantrosa_unbuilt}.\n"
      "Build them first: cmake --build ${vantrosa_build_dir} (or only these: "
      "cmake --build ${vantrosa_build_dir} --target ${vantrosa_unbuilt})")
  endif()
]])

# Every directory under DIR, DIR included.
function(vantrosa_directories_under dir out)
  set(found "${dir}")
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vantrosa_directories_under("${subdirectory}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Writes the list that the check reads: each file this build makes, with the
# target that makes it, and the installation's rules.
function(vantrosa_check_installed_files)
  vantrosa_directories_under("${PROJECT_SOURCE_DIR}" directories)
  set(built_files "")
  set(install_scripts "")
  foreach(directory IN LISTS directories)
    get_property(binary_dir DIRECTORY "${directory}" PROPERTY BINARY_DIR)
    list(APPEND install_scripts "${binary_dir}/cmake_install.cmake")
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(bundle ${target} MACOSX_BUNDLE)
      if(type STREQUAL "EXECUTABLE" AND bundle)
        list(APPEND built_files "${target}|$<TARGET_BUNDLE_DIR:${target}>")
      elseif(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY)$")
        list(APPEND built_files "${target}|$<TARGET_FILE:${target}>")
      endif()
      get_property(outputs TARGET ${target} PROPERTY VANTROSA_BUILT_FILES)
      foreach(output IN LISTS outputs)
        list(APPEND built_files "${target}|${output}")
      endforeach()
    endforeach()
  endforeach()
  file(GENERATE OUTPUT "${vantrosa_built_files_list}" CONTENT
    "set(vantrosa_build_dir \"${CMAKE_BINARY_DIR}\")
set(vantrosa_built_files \"${built_files}\")
set(vantrosa_install_scripts \"${install_scripts}\")
")
endfunction()
