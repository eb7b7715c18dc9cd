# Finds GoogleTest for the tests, as BMP332_BUILD_TESTS asks:
#   OFF   no tests;
#   AUTO  the tests where GoogleTest can be had, else one line saying how to
#         get them;
#   ON    the tests, and configure fails without GoogleTest.
# GoogleTest comes from BMP332_GTEST_SOURCE_DIR (sources, for cross builds),
# from a pinned release fetched when BMP332_FETCH_GTEST is ON, or from the
# installed package. Sets bmp332_tests and BMP332_GTEST_MAIN in the caller.
include_guard(GLOBAL)

function(bmp332_find_test_framework)
  set(bmp332_tests OFF PARENT_SCOPE)
  string(TOUPPER "${BMP332_BUILD_TESTS}" wanted)
  if(wanted STREQUAL "AUTO")
    set(required OFF)
  elseif(BMP332_BUILD_TESTS)
    set(required ON)
  else()
    return()
  endif()

  set(main "")
  if(BMP332_GTEST_SOURCE_DIR OR BMP332_FETCH_GTEST)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    # The page's WebAssembly build runs its tests under node, without threads.
    if(EMSCRIPTEN)
      set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    endif()
    if(BMP332_GTEST_SOURCE_DIR)
      add_subdirectory(${BMP332_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    else()
      include(FetchContent)
      FetchContent_Declare(googletest
        URL https://github.com/google/googletest/archive/refs/tags/v1.14.0.tar.gz
        URL_HASH SHA256=8ad598c73ad796e0d8280b082cebd82a630d73e73cd3c70057938a6501bba5d7)
      FetchContent_MakeAvailable(googletest)
    endif()
    set(main gtest_main)
  else()
    find_package(GTest QUIET)
    if(GTest_FOUND OR GTEST_FOUND)
      set(main GTest::gtest_main)
    endif()
  endif()

  if(NOT main)
    # A cross build cannot use the build machine's installed library: it
    # needs GoogleTest's sources, built with the target's compiler.
    if(CMAKE_CROSSCOMPILING)
      if(required)
        message(FATAL_ERROR "bmp332: BMP332_BUILD_TESTS is ON but this cross build has no GoogleTest for its "
          "target: point BMP332_GTEST_SOURCE_DIR at GoogleTest's sources (Debian: apt-get install googletest, "
          "then -DBMP332_GTEST_SOURCE_DIR=/usr/src/googletest), or configure with -DBMP332_FETCH_GTEST=ON.")
      endif()
      message(STATUS "bmp332: no GoogleTest for this cross build's target, so the tests are left out "
        "(-DBMP332_GTEST_SOURCE_DIR=/usr/src/googletest builds it from Debian's googletest sources)")
      return()
    endif()
    if(required)
      message(FATAL_ERROR "bmp332: BMP332_BUILD_TESTS is ON but GoogleTest was not found. Install it "
        "(Debian: apt-get install libgtest-dev), point BMP332_GTEST_SOURCE_DIR at its sources, "
        "or configure with -DBMP332_FETCH_GTEST=ON to download a pinned release.")
    endif()
    message(STATUS "bmp332: GoogleTest not found, so the tests are left out (install libgtest-dev, "
      "or configure with -DBMP332_FETCH_GTEST=ON to download it)")
    return()
  endif()
  set(bmp332_tests ON PARENT_SCOPE)
  set(BMP332_GTEST_MAIN ${main} PARENT_SCOPE)
endfunction()
