# bmp332_add_header(<target> <image.bmp|image.png> <array_name> [PRIVATE|PUBLIC|INTERFACE]
#                   [DITHER] [NO_PROLOGUE] [LENIENT] [ALIGN <n>] [ATTRIBUTE <text>...]
#                   [INCLUDE <header>...] [BACKGROUND <rrggbb>] [TRANSPARENT <code>]
#                   [LAYOUT <layout>] [LEVELS <levels>] [MACHINE <name>]
#                   [QUALIFIER <text>...] [DEFINITION_ATTRIBUTE <text>...]
#                   [RAW <variable>] [SPLIT <bytes> [SPLIT_ROWS]])
#
# Converts the image at build time and gives the target:
#   - <array_name>.h, on its include path: a header that declares the array
#     (extern, with its complete size, so sizeof works) and defines
#     <NAME>_WIDTH, <NAME>_HEIGHT and <NAME>_SIZE, <NAME> being the array name
#     upper-cased; it may be included from any number of C and C++ files;
#   - the array's one definition, compiled as C (or as C++ in a project that
#     does not enable C) into a static library of its own that the target
#     links, so that a program holds it once whichever kind of target
#     (executable, static, shared, object or INTERFACE library) it is added
#     to. Where CMake and the linker can (CMake 3.24), the library is linked
#     whole, so that two definitions of one name in one program fail the
#     link instead of one of them being chosen in silence.
# PRIVATE (the default), PUBLIC or INTERFACE is the scope of the header's
# folder, as target_include_directories() takes it: PUBLIC gives it to the
# target's users too, INTERFACE to them only. An INTERFACE library takes
# INTERFACE, and gets it without the keyword.
# A relative image path is taken from the calling directory, which may be
# another than the one that defines the target. The conversion runs again
# when the image or the converter changes, and prints nothing when it goes
# well. DITHER diffuses each pixel's error onto its neighbours (--dither);
# NO_PROLOGUE leaves the array the pixels alone (--no-prologue); the
# conversion is --strict (a file that ends early, say, fails the build)
# unless LENIENT is given; ALIGN
# starts it at a multiple of <n> bytes (--align); each ATTRIBUTE text stands
# after the array's declarator (--attribute, e.g. PROGMEM); each INCLUDE
# header is included before the declaration (--include, e.g.
# avr/pgmspace.h); BACKGROUND composites the picture over a colour
# (--background); TRANSPARENT gives see-through pixels a key code and the
# declaration <NAME>_TRANSPARENT (--transparent); LAYOUT, LEVELS and
# MACHINE give the target's pixels (--layout, --levels, --machine);
# QUALIFIER stands before the type (--qualifier, e.g. __flash) and
# DEFINITION_ATTRIBUTE after the definition's declarator alone
# (--definition-attribute, e.g. DRAM_ATTR). RAW <variable> writes the bytes
# alone (--raw) instead of a definition, for an assembler's INCBIN or
# objcopy, and sets <variable> to the file's path; the target then gets the
# declaration and a dependency on the conversion, and links nothing. SPLIT
# cuts the array into pieces of at most <bytes> (--split; SPLIT_ROWS keeps
# rows whole, --split-rows), not with RAW. The definition is written in the form its compiler reads
# fastest: string literals for the C compilers known to take them, the
# braced list for C++ and other compilers.
include_guard(GLOBAL)

# The function may link a target defined in another directory.
cmake_policy(SET CMP0079 NEW)

# What the calls share lives on one target of its own, bmp332_state, made
# when this file is first read: where the list of C and C++ keywords is
# (beside this file where it is installed, in driver/ in the source tree),
# and of the C compilers that take string literals, the targets the
# converter's build step needs first (CONVERTER_DEPENDS,
# set by cmake/HostConverter.cmake), the link feature chosen, and each
# array name's images (ARRAY_<name>).
if(NOT TARGET bmp332_state)
  add_custom_target(bmp332_state)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/c_keywords.def")
    set(_bmp332_keywords "${CMAKE_CURRENT_LIST_DIR}/c_keywords.def")
    set(_bmp332_compilers "${CMAKE_CURRENT_LIST_DIR}/string_compilers.def")
  else()
    set(_bmp332_keywords "${CMAKE_CURRENT_LIST_DIR}/../driver/c_keywords.def")
    set(_bmp332_compilers "${CMAKE_CURRENT_LIST_DIR}/../bitmap/string_compilers.def")
  endif()
  set_target_properties(bmp332_state PROPERTIES KEYWORDS_FILE "${_bmp332_keywords}"
    STRING_COMPILERS_FILE "${_bmp332_compilers}" CONVERTER_DEPENDS "")
  unset(_bmp332_keywords)
  unset(_bmp332_compilers)
endif()

# Fails the configure with one line that names the call's problem.
function(_bmp332_refuse text)
  message(FATAL_ERROR "bmp332_add_header: ${text}")
endfunction()

# The checks the converter makes of the array name and the option values,
# made when the project is configured, so that a bad call fails there and
# not in the middle of a build.
function(_bmp332_check_call array_name)
  if(NOT array_name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    _bmp332_refuse("${array_name} is not a C identifier")
  endif()
  get_target_property(keywords_file bmp332_state KEYWORDS_FILE)
  file(STRINGS "${keywords_file}" keywords REGEX "^C_KEYWORD\\(")
  if("C_KEYWORD(${array_name})" IN_LIST keywords)
    _bmp332_refuse("${array_name} is a C or C++ keyword, which no array can be named")
  endif()
  if(DEFINED arg_ALIGN)
    set(powers 1 2 4 8 16 32 64 128 256 512 1024 2048 4096)
    if(NOT arg_ALIGN IN_LIST powers)
      _bmp332_refuse("ALIGN ${arg_ALIGN}: it must be a power of two from 1 to 4096")
    endif()
  elseif("ALIGN" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    _bmp332_refuse("ALIGN needs a value, a power of two from 1 to 4096")
  endif()
  foreach(keyword ATTRIBUTE INCLUDE BACKGROUND TRANSPARENT LAYOUT LEVELS MACHINE QUALIFIER DEFINITION_ATTRIBUTE RAW
          SPLIT)
    if(keyword IN_LIST arg_KEYWORDS_MISSING_VALUES)
      _bmp332_refuse("${keyword} needs a value")
    endif()
  endforeach()
  if(DEFINED arg_BACKGROUND AND NOT arg_BACKGROUND MATCHES "^#?[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
    _bmp332_refuse("BACKGROUND ${arg_BACKGROUND}: it must be a colour as six hex digits, RRGGBB")
  endif()
  if(DEFINED arg_LAYOUT)
    string(TOUPPER "${arg_LAYOUT}" layout)
    if(NOT layout MATCHES "^(RRRGGGBB|RRRBBGGG|GGGRRRBB|GGGBBRRR|BBRRRGGG|BBGGGRRR)$")
      _bmp332_refuse("LAYOUT ${arg_LAYOUT}: it must be one of RRRGGGBB, RRRBBGGG, GGGRRRBB, GGGBBRRR, BBRRRGGG, BBGGGRRR")
    endif()
  endif()
  if(DEFINED arg_SPLIT AND NOT arg_SPLIT MATCHES "^[1-9][0-9]*$")
    _bmp332_refuse("SPLIT ${arg_SPLIT}: it must be a number of bytes from 1")
  endif()
  if(DEFINED arg_SPLIT AND DEFINED arg_RAW)
    _bmp332_refuse("SPLIT and RAW: the files of the pieces are known only once the picture is read")
  endif()
  if(arg_SPLIT_ROWS AND NOT DEFINED arg_SPLIT)
    _bmp332_refuse("SPLIT_ROWS needs SPLIT")
  endif()
  if(DEFINED arg_MACHINE AND NOT arg_MACHINE MATCHES "^(next|msx2|uzebox|rgb332)$")
    _bmp332_refuse("MACHINE ${arg_MACHINE}: it must be one of next, msx2, uzebox, rgb332")
  endif()
  set(list8 "[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+")
  if(DEFINED arg_LEVELS AND NOT arg_LEVELS MATCHES "^[Rr]:${list8}/[Gg]:${list8}/[Bb]:[0-9]+,[0-9]+,[0-9]+,[0-9]+$")
    _bmp332_refuse("LEVELS ${arg_LEVELS}: it must be R:r0,...,r7/G:g0,...,g7/B:b0,...,b3")
  endif()
  if(DEFINED arg_TRANSPARENT)
    set(code_ok OFF)
    if(arg_TRANSPARENT MATCHES "^0[xX][0-9A-Fa-f][0-9A-Fa-f]?$")
      set(code_ok ON)
    elseif(arg_TRANSPARENT MATCHES "^[0-9][0-9]?[0-9]?$" AND arg_TRANSPARENT LESS_EQUAL 255)
      set(code_ok ON)
    endif()
    if(NOT code_ok)
      _bmp332_refuse("TRANSPARENT ${arg_TRANSPARENT}: it must be a code from 0 to 255 (227 or 0xE3)")
    endif()
  endif()
  # A value that holds ";" would be two arguments by the time the
  # converter runs: CMake splits lists there.
  foreach(keyword ATTRIBUTE INCLUDE QUALIFIER DEFINITION_ATTRIBUTE)
    foreach(value IN LISTS arg_${keyword})
      if(value MATCHES ";")
        _bmp332_refuse("${keyword} \"${value}\" holds a ';', at which CMake splits a value in two")
      endif()
    endforeach()
  endforeach()
  foreach(header IN LISTS arg_INCLUDE)
    if(NOT header MATCHES "^(<[^<>\"]+>|\"[^<>\"]+\"|[^<>\"]+)$")
      _bmp332_refuse("INCLUDE ${header} cannot stand in an #include line")
    endif()
  endforeach()
endfunction()

# The link feature that links a static library whole, in `out`: CMake's
# own where the platform defines it, the GNU linker's options for GCC and
# Clang elsewhere (bare-metal targets); empty before CMake 3.24, which has
# no link features, and for other linkers.
function(_bmp332_whole_archive_feature out)
  get_target_property(chosen bmp332_state WHOLE_ARCHIVE_FEATURE)
  if(chosen)
    if(chosen STREQUAL "NONE")
      set(chosen "")
    endif()
    set(${out} "${chosen}" PARENT_SCOPE)
    return()
  endif()
  _bmp332_choose_whole_archive_feature(chosen)
  if(chosen)
    set_target_properties(bmp332_state PROPERTIES WHOLE_ARCHIVE_FEATURE "${chosen}")
  else()
    set_target_properties(bmp332_state PROPERTIES WHOLE_ARCHIVE_FEATURE NONE)
  endif()
  set(${out} "${chosen}" PARENT_SCOPE)
endfunction()

function(_bmp332_choose_whole_archive_feature out)
  set(${out} "" PARENT_SCOPE)
  if(CMAKE_VERSION VERSION_LESS 3.24)
    return()
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  foreach(language C CXX)
    if(NOT language IN_LIST languages)
      continue()
    endif()
    if(CMAKE_${language}_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED OR CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED)
      set(${out} WHOLE_ARCHIVE PARENT_SCOPE)
      return()
    endif()
    if(CMAKE_${language}_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT APPLE AND NOT WIN32)
      # Cache variables, written once, so that every directory's targets
      # see the feature.
      set(CMAKE_LINK_LIBRARY_USING_BMP332_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>"
          "LINKER:--no-whole-archive" CACHE INTERNAL "")
      set(CMAKE_LINK_LIBRARY_USING_BMP332_WHOLE_ARCHIVE_SUPPORTED TRUE CACHE INTERNAL "")
      set(${out} BMP332_WHOLE_ARCHIVE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(bmp332_add_header target image array_name)
  cmake_parse_arguments(PARSE_ARGV 3 arg "DITHER;NO_PROLOGUE;LENIENT;PRIVATE;PUBLIC;INTERFACE;SPLIT_ROWS"
    "ALIGN;BACKGROUND;TRANSPARENT;LAYOUT;LEVELS;MACHINE;RAW;SPLIT"
    "ATTRIBUTE;INCLUDE;QUALIFIER;DEFINITION_ATTRIBUTE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bmp332_add_header: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bmp332_add_header: ${target} is not a target")
  endif()
  _bmp332_check_call("${array_name}")
  set(library "bmp332_${target}_${array_name}")
  if(TARGET ${library})
    message(FATAL_ERROR "bmp332_add_header: ${target} has an array named ${array_name} already")
  endif()
  get_target_property(type ${target} TYPE)
  set(scope "")
  foreach(keyword PRIVATE PUBLIC INTERFACE)
    if(arg_${keyword})
      if(scope)
        message(FATAL_ERROR "bmp332_add_header: give one of PRIVATE, PUBLIC and INTERFACE, not ${scope} and ${keyword}")
      endif()
      set(scope ${keyword})
    endif()
  endforeach()
  if(type STREQUAL "INTERFACE_LIBRARY")
    if(scope AND NOT scope STREQUAL "INTERFACE")
      message(FATAL_ERROR "bmp332_add_header: ${target} is an INTERFACE library, which takes INTERFACE, not ${scope}")
    endif()
    set(scope INTERFACE)
    set(link_scope INTERFACE)
    set(target_includes INTERFACE_INCLUDE_DIRECTORIES)
    set(target_definitions INTERFACE_COMPILE_DEFINITIONS)
  else()
    if(NOT scope)
      set(scope PRIVATE)
    endif()
    set(link_scope PRIVATE)
    set(target_includes INCLUDE_DIRECTORIES)
    set(target_definitions COMPILE_DEFINITIONS)
  endif()

  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(extension c)
    get_target_property(compilers_file bmp332_state STRING_COMPILERS_FILE)
    file(STRINGS "${compilers_file}" compilers REGEX "^STRING_COMPILER\\(")
    list(TRANSFORM compilers REPLACE "^STRING_COMPILER\\(([A-Za-z]+),.*" "\\1")
    if(CMAKE_C_COMPILER_ID IN_LIST compilers)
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

  # One array name for two different images is most likely a mistake; two
  # firmware variants may mean it, so it is only a warning. Linked into one
  # program, the two definitions then fail the link.
  set(call "${image_path} for ${target} (${CMAKE_CURRENT_LIST_FILE})")
  get_target_property(earlier bmp332_state "ARRAY_${array_name}")
  if(NOT earlier)
    set(earlier "")
  endif()
  foreach(previous IN LISTS earlier)
    string(FIND "${previous}" "${image_path} for " same)
    if(NOT same EQUAL 0)
      message(WARNING "bmp332_add_header: the array name ${array_name} is given to two different images: "
        "${previous} and ${call}. Linked into one program, the two definitions collide.")
      break()
    endif()
  endforeach()
  set_property(TARGET bmp332_state APPEND PROPERTY "ARRAY_${array_name}" "${call}")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/bmp332_headers/${target}")
  set(declaration "${out_dir}/${array_name}.h")
  set(definition "${out_dir}/${array_name}.${extension}")
  set(options --quiet)
  if(DEFINED arg_RAW)
    set(definition "${out_dir}/${array_name}.bin")
    list(APPEND options --raw)
  else()
    list(APPEND options --form=${form})
  endif()
  if(arg_DITHER)
    list(APPEND options --dither)
  endif()
  if(arg_NO_PROLOGUE)
    list(APPEND options --no-prologue)
  endif()
  # A build must not ship a broken picture: what the converter only warns
  # of fails the build, unless the call says LENIENT.
  if(NOT arg_LENIENT)
    list(APPEND options --strict)
  endif()
  if(DEFINED arg_ALIGN)
    list(APPEND options "--align=${arg_ALIGN}")
  endif()
  if(DEFINED arg_BACKGROUND)
    list(APPEND options "--background=${arg_BACKGROUND}")
  endif()
  # The machine first, so that LAYOUT, LEVELS and TRANSPARENT override its
  # parts.
  foreach(keyword MACHINE LAYOUT LEVELS TRANSPARENT)
    if(DEFINED arg_${keyword})
      string(TOLOWER "${keyword}" option)
      list(APPEND options "--${option}=${arg_${keyword}}")
    endif()
  endforeach()
  if(DEFINED arg_SPLIT)
    list(APPEND options "--split=${arg_SPLIT}")
  endif()
  if(arg_SPLIT_ROWS)
    list(APPEND options --split-rows)
  endif()
  foreach(text IN LISTS arg_QUALIFIER)
    list(APPEND options "--qualifier=${text}")
  endforeach()
  foreach(text IN LISTS arg_DEFINITION_ATTRIBUTE)
    list(APPEND options "--definition-attribute=${text}")
  endforeach()
  foreach(text IN LISTS arg_ATTRIBUTE)
    list(APPEND options "--attribute=${text}")
  endforeach()
  foreach(header IN LISTS arg_INCLUDE)
    list(APPEND options "--include=${header}")
  endforeach()
  get_target_property(converter_depends bmp332_state CONVERTER_DEPENDS)

  add_custom_command(
    OUTPUT "${definition}" "${declaration}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND bmp332::bmp332 ${options} "--declaration=${declaration}" "${image_path}" "${definition}"
            "${array_name}"
    DEPENDS "${image_path}" "$<TARGET_FILE:bmp332::bmp332>" ${converter_depends}
    COMMENT "Converting ${image} to ${array_name}.h"
    VERBATIM)
  if(DEFINED arg_RAW)
    # The bytes for the target's assembler: the declaration on its include
    # path, and the conversion done before it builds.
    add_custom_target(${library} DEPENDS "${definition}" "${declaration}")
    add_dependencies(${target} ${library})
    target_include_directories(${target} ${scope} "${out_dir}")
    set(${arg_RAW} "${definition}" PARENT_SCOPE)
    return()
  endif()
  add_library(${library} STATIC "${definition}" "${declaration}")
  target_include_directories(${library} PRIVATE "${out_dir}")
  # GCC and Clang hand the assembly to the assembler through a pipe, not a
  # temporary file: for a large picture, the larger part of its compile.
  target_compile_options(${library} PRIVATE $<$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>:-pipe>
                                            $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>:-pipe>)
  # The definition sees what the target's own sources see, so that the
  # headers INCLUDE names (a board header) and the macros they test are
  # found when it is compiled.
  target_include_directories(${library} PRIVATE $<TARGET_PROPERTY:${target},${target_includes}>)
  target_compile_definitions(${library} PRIVATE $<TARGET_PROPERTY:${target},${target_definitions}>)
  target_include_directories(${target} ${scope} "${out_dir}")
  # A static library is linked where the program is linked, once; linked
  # whole, its definition is kept even where another one of the name is
  # found first, so that the link fails instead of choosing one.
  _bmp332_whole_archive_feature(feature)
  if(feature)
    target_link_libraries(${target} ${link_scope} "$<LINK_LIBRARY:${feature},${library}>")
  else()
    target_link_libraries(${target} ${link_scope} ${library})
  endif()
endfunction()
