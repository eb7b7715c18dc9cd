# bmp332_add_header(<target> <image.bmp> <array_name>)
#
# Converts the image at build time into <array_name>.h, in a folder of the
# build tree that is added to the target's include directories, so that the
# target's sources can `#include "<array_name>.h"`. A relative image path is
# taken from the calling directory. The header is made again when the image
# or the converter changes.
include_guard(GLOBAL)

function(bmp332_add_header target image array_name)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bmp332_add_header: ${target} is not a target")
  endif()
  if(NOT array_name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "bmp332_add_header: ${array_name} is not a C identifier")
  endif()
  get_filename_component(image_path "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp332_headers/${target}")
  set(out "${out_dir}/${array_name}.h")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND "$<TARGET_FILE:bmp332::bmp332>" "${image_path}" "${out}" "${array_name}"
    DEPENDS "${image_path}" bmp332::bmp332 "$<TARGET_FILE:bmp332::bmp332>"
    COMMENT "Converting ${image} to ${array_name}.h"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()
