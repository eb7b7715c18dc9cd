# Cross build for s390x, a big-endian host, with Debian's cross compilers;
# the programs are linked statically so that qemu-user runs them as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(BMP332_QEMU_S390X NAMES qemu-s390x-static qemu-s390x)
if(BMP332_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BMP332_QEMU_S390X})
endif()
