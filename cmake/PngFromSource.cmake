# libpng and zlib built from their sources with this project's compiler, for
# a build with no libpng to find (the page's WebAssembly): set
# BMP332_LIBPNG_SOURCE_DIR and BMP332_ZLIB_SOURCE_DIR to the unpacked
# sources (web/get-png-sources fetches Debian's, with its security patches).
# Makes PNG::PNG and sets PNG_FOUND, as find_package(PNG) does.
function(bmp332_png_from_source libpng_dir zlib_dir)
  foreach(file ${libpng_dir}/png.h ${libpng_dir}/scripts/pnglibconf.h.prebuilt ${zlib_dir}/zlib.h)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "bmp332: ${file} is missing: BMP332_LIBPNG_SOURCE_DIR and BMP332_ZLIB_SOURCE_DIR "
        "name libpng's and zlib's source folders")
    endif()
  endforeach()
  set(zlib_sources adler32.c compress.c crc32.c deflate.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
  list(TRANSFORM zlib_sources PREPEND ${zlib_dir}/)
  add_library(bmp332_zlib STATIC ${zlib_sources})
  target_include_directories(bmp332_zlib SYSTEM PUBLIC ${zlib_dir})
  set_target_properties(bmp332_zlib PROPERTIES C_VISIBILITY_PRESET default)

  set(png_sources png.c pngerror.c pngget.c pngmem.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c
    pngwio.c pngwrite.c pngwtran.c pngwutil.c)
  list(TRANSFORM png_sources PREPEND ${libpng_dir}/)
  set(config_dir ${CMAKE_CURRENT_BINARY_DIR}/libpng-config)
  configure_file(${libpng_dir}/scripts/pnglibconf.h.prebuilt ${config_dir}/pnglibconf.h COPYONLY)
  add_library(bmp332_libpng STATIC ${png_sources})
  target_include_directories(bmp332_libpng SYSTEM PUBLIC ${libpng_dir} ${config_dir})
  # No processor-specific filters: the portable C ones on every target.
  target_compile_definitions(bmp332_libpng PRIVATE PNG_ARM_NEON_OPT=0 PNG_INTEL_SSE_OPT=0 PNG_POWERPC_VSX_OPT=0
    PNG_MIPS_MSA_OPT=0)
  target_link_libraries(bmp332_libpng PUBLIC bmp332_zlib)
  add_library(PNG::PNG ALIAS bmp332_libpng)
  set(PNG_FOUND TRUE PARENT_SCOPE)
endfunction()
