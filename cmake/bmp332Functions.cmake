# bmp332_add_header(<target> <image.bmp> <array_name> [DITHER] [NO_PROLOGUE]
#                   [ALIGN <n>] [ATTRIBUTE <text>...] [INCLUDE <header>...])
#
# Converts the image at build time and gives the target:
#   - <array_name>.h, on its include path: a header that declares the array
#     (extern, with its complete size, so sizeof works) and defines
#     <NAME>_WIDTH, <NAME>_HEIGHT and <NAME>_SIZE, <NAME> being the array name
#     upper-cased; it may be included from any number of C and C++ files;
#   - the array's one definition, compiled as C (or as C++ in a project that
#     does not enable C) into an object library that is linked into the
#     target.
# A relative image path is taken from the calling directory, which may be
# another than the one that defines the target. The conversion runs again
# when the image or the converter changes, and prints nothing when it goes
# well. DITHER diffuses each pixel's error onto its neighbours (--dither);
# NO_PROLOGUE leaves the array the pixels alone (--no-prologue); ALIGN
# starts it at a multiple of <n> bytes (--align); each ATTRIBUTE text stands
# after the array's declarator (--attribute, e.g. PROGMEM); each INCLUDE
# header is included before the declaration (--include, e.g.
# avr/pgmspace.h). The definition is written in the form its compiler reads
# fastest: string literals for the C compilers known to take them, the
# braced list for C++ and other compilers.
include_guard(GLOBAL)

# The function may link a target defined in another directory.
cmake_policy(SET CMP0079 NEW)

function(bmp332_add_header target image array_name)
  cmake_parse_arguments(PARSE_ARGV 3 arg "DITHER;NO_PROLOGUE" "ALIGN" "ATTRIBUTE;INCLUDE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bmp332_add_header: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bmp332_add_header: ${target} is not a target")
  endif()
  if(NOT array_name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "bmp332_add_header: ${array_name} is not a C identifier")
  endif()
  set(library "bmp332_${target}_${array_name}")
  if(TARGET ${library})
    message(FATAL_ERROR "bmp332_add_header: ${target} has an array named ${array_name} already")
  endif()

  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(extension c)
    if(CMAKE_C_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang|TinyCC|SDCC)$")
      set(form strings)
    else()
      set(form list)
    endif()
  elseif("CXX" IN_LIST languages)
    set(extension cpp)
    set(form list)
  else()
    message(FATAL_ERROR "bmp332_add_header: the project enables neither C nor C++")
  endif()

  get_filename_component(image_path "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp332_headers/${target}")
  set(declaration "${out_dir}/${array_name}.h")
  set(definition "${out_dir}/${array_name}.${extension}")
  set(options --quiet)
  list(APPEND options --form=${form})
  if(arg_DITHER)
    list(APPEND options --dither)
  endif()
  if(arg_NO_PROLOGUE)
    list(APPEND options --no-prologue)
  endif()
  if(DEFINED arg_ALIGN)
    list(APPEND options "--align=${arg_ALIGN}")
  endif()
  foreach(text IN LISTS arg_ATTRIBUTE)
    list(APPEND options "--attribute=${text}")
  endforeach()
  foreach(header IN LISTS arg_INCLUDE)
    list(APPEND options "--include=${header}")
  endforeach()
  get_property(converter_depends GLOBAL PROPERTY BMP332_CONVERTER_DEPENDS)

  add_custom_command(
    OUTPUT "${definition}" "${declaration}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND bmp332::bmp332 ${options} "--declaration=${declaration}" "${image_path}" "${definition}"
            "${array_name}"
    DEPENDS "${image_path}" "$<TARGET_FILE:bmp332::bmp332>" ${converter_depends}
    COMMENT "Converting ${image} to ${array_name}.h"
    VERBATIM)
  add_library(${library} OBJECT "${definition}" "${declaration}")
  target_include_directories(${library} PUBLIC "${out_dir}")
  # The definition sees what the target's own sources see, so that the
  # headers INCLUDE names (a board header) and the macros they test are
  # found when it is compiled.
  target_include_directories(${library} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${library} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE ${library})
endfunction()
