# Compiler warnings for the project's own targets; BMP332_WERROR makes them
# errors (CI turns it on).
#
# As a subproject the targets also build whatever the parent sets for its
# own code: the converter is C++ with exceptions and RTTI, so the parent's
# -fno-exceptions and -fno-rtti (common in embedded C++) are undone for
# them, and the parent's -Werror with warnings of its own choosing does not
# stop them (their own warnings are checked in this project's CI).
function(bmp332_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(BMP332_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wold-style-cast)
    if(BMP332_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    elseif(NOT BMP332_TOP_LEVEL)
      target_compile_options(${target} PRIVATE -Wno-error)
    endif()
    if(NOT BMP332_TOP_LEVEL)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fexceptions -frtti>)
    endif()
  endif()
endfunction()
