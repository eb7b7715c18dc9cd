# Cross build for 32-bit ARM (armhf), a host whose size_t, long and
# ptrdiff_t are 32 bits wide, with Debian's cross compilers; the programs
# are linked statically so that qemu-user runs them as they are. Set
# BMP332_ARM_CLANG=ON to compile with Clang for the same target instead.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
if(BMP332_ARM_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf)
  set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
else()
  set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
  set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(BMP332_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(BMP332_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BMP332_QEMU_ARM})
endif()
