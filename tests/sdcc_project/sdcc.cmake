# A toolchain file for SDCC, for the port SDCC_PORT names (stm8, z80, ...).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_C_COMPILER sdcc)
set(SDCC_PORT stm8 CACHE STRING "The SDCC port: stm8, z80, mcs51")
set(CMAKE_C_FLAGS_INIT "-m${SDCC_PORT}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m${SDCC_PORT}")
