# The converter for the build machine, in a cross build of a parent project
# that adds this source tree (add_subdirectory, FetchContent): the target's
# compiler makes programs the build machine cannot run, so the converter and
# the preview are built by a configure of this same tree of their own, with
# the build machine's compilers, as an ExternalProject.
#
# - The configuration is Release, or the CMAKE_BUILD_TYPE that
#   BMP332_HOST_CMAKE_ARGS gives, whatever the parent builds; the programs
#   land in host/bin whatever the generator, multi-config ones included.
# - The outer job limit holds: under Make the inner build is $(MAKE), which
#   takes part in the outer jobserver; under Ninja, which has no jobserver,
#   it runs BMP332_HOST_JOBS jobs (1 unless set), in one of the outer
#   build's job slots, so it never adds jobs beyond the outer -j.
# - It runs again only when a file of the converter changes, so that a
#   finished build has nothing to do.
include_guard(GLOBAL)
include(ExternalProject)

# The folders the programs are built from: the inner build runs again when
# a file in any of them changes. CMakeLists.txt checks that every source of
# the programs lies in one of them.
set(BMP332_PROGRAM_FOLDERS bitmap bmpwriter driver platform preview)

function(bmp332_add_host_converter)
  set(host_dir "${PROJECT_BINARY_DIR}/host")
  set(bin_dir "${host_dir}/bin")
  set(config Release)
  foreach(arg IN LISTS BMP332_HOST_CMAKE_ARGS)
    if(arg MATCHES "^-DCMAKE_BUILD_TYPE(:[A-Z]+)?=(.+)$")
      set(config "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(outputs -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${bin_dir})
  foreach(c Debug Release RelWithDebInfo MinSizeRel ${config})
    string(TOUPPER "${c}" c)
    list(APPEND outputs -DCMAKE_RUNTIME_OUTPUT_DIRECTORY_${c}=${bin_dir})
  endforeach()
  list(REMOVE_DUPLICATES outputs)

  set(jobs 1)
  if(BMP332_HOST_JOBS)
    set(jobs ${BMP332_HOST_JOBS})
  endif()
  if(CMAKE_GENERATOR MATCHES "Make")
    set(build_command BUILD_COMMAND "$(MAKE)")
  else()
    set(build_command BUILD_COMMAND "${CMAKE_COMMAND}" --build . --config ${config} --target bmp332 bmp332-preview
                      --parallel ${jobs})
  endif()

  set(exe "${bin_dir}/bmp332${CMAKE_HOST_EXECUTABLE_SUFFIX}")
  set(preview "${bin_dir}/bmp332-preview${CMAKE_HOST_EXECUTABLE_SUFFIX}")
  ExternalProject_Add(bmp332_host
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${host_dir}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${config} -DBMP332_BUILD_TESTS=OFF -DBMP332_INSTALL=OFF ${outputs}
               ${BMP332_HOST_CMAKE_ARGS}
    ${build_command}
    BUILD_BYPRODUCTS "${exe}" "${preview}"
    INSTALL_COMMAND ""
    USES_TERMINAL_CONFIGURE OFF
    USES_TERMINAL_BUILD OFF)
  # The build step runs again when a file of the converter changes, and
  # only then.
  set(sources "")
  foreach(folder IN LISTS BMP332_PROGRAM_FOLDERS)
    file(GLOB_RECURSE folder_sources "${PROJECT_SOURCE_DIR}/${folder}/*")
    list(APPEND sources ${folder_sources})
  endforeach()
  file(GLOB cmake_sources "${PROJECT_SOURCE_DIR}/cmake/*.cmake")
  list(APPEND sources ${cmake_sources})
  ExternalProject_Add_StepDependencies(bmp332_host build ${sources} "${PROJECT_SOURCE_DIR}/CMakeLists.txt")

  add_executable(bmp332::bmp332 IMPORTED GLOBAL)
  set_target_properties(bmp332::bmp332 PROPERTIES IMPORTED_LOCATION "${exe}")
  add_executable(bmp332::bmp332-preview IMPORTED GLOBAL)
  set_target_properties(bmp332::bmp332-preview PROPERTIES IMPORTED_LOCATION "${preview}")
  set_property(TARGET bmp332_state APPEND PROPERTY CONVERTER_DEPENDS bmp332_host)
endfunction()

# A converter the user names (BMP332_EXECUTABLE), and the preview beside
# it when there is one.
function(bmp332_import_converter exe)
  if(NOT TARGET bmp332::bmp332)
    add_executable(bmp332::bmp332 IMPORTED GLOBAL)
    set_target_properties(bmp332::bmp332 PROPERTIES IMPORTED_LOCATION "${exe}")
  endif()
  get_filename_component(dir "${exe}" DIRECTORY)
  set(preview "${dir}/bmp332-preview${CMAKE_HOST_EXECUTABLE_SUFFIX}")
  if(NOT TARGET bmp332::bmp332-preview AND EXISTS "${preview}")
    add_executable(bmp332::bmp332-preview IMPORTED GLOBAL)
    set_target_properties(bmp332::bmp332-preview PROPERTIES IMPORTED_LOCATION "${preview}")
  endif()
endfunction()

# Where bmp332::bmp332 (and bmp332::bmp332-preview) come from, decided here
# alone, in `out`: EXECUTABLE, a program the user names (BMP332_EXECUTABLE);
# PACKAGE, the installed package's programs; HOST, programs built for the
# build machine by an inner build, in a cross build of a parent project;
# BUILD, this build's own targets. `context` is SOURCE for this source tree
# and PACKAGE for the installed package's configuration file.
function(bmp332_choose_converter context out)
  if(BMP332_EXECUTABLE)
    set(choice EXECUTABLE)
  elseif(context STREQUAL "PACKAGE")
    set(choice PACKAGE)
  elseif(CMAKE_CROSSCOMPILING AND NOT BMP332_TOP_LEVEL)
    set(choice HOST)
  else()
    set(choice BUILD)
  endif()
  set(${out} ${choice} PARENT_SCOPE)
endfunction()

# Makes the programs of a choice other than BUILD, whose targets the source
# tree defines itself. The package's targets are read from `targets_file`.
macro(bmp332_provide_converter choice targets_file)
  if("${choice}" STREQUAL "EXECUTABLE")
    bmp332_import_converter("${BMP332_EXECUTABLE}")
  elseif("${choice}" STREQUAL "HOST")
    bmp332_add_host_converter()
  elseif("${choice}" STREQUAL "PACKAGE")
    include("${targets_file}")
  endif()
endmacro()
