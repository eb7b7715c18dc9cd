# Compiler warnings for the project's own targets; BMP332_WERROR makes them
# errors (CI turns it on).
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
    endif()
  endif()
endfunction()
