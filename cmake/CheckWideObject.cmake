# Fails unless the object compiled for AVX2 (OBJECT) defines one function
# for the rest of the program and no symbol the linker could share with
# other files: a weak or common definition (an inline function, a template
# left out of line) would let the linker keep the AVX2 copy for the whole
# program, which then fails on processors without AVX2.
execute_process(COMMAND ${NM} --defined-only ${OBJECT} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${OBJECT} failed")
endif()
string(REGEX MATCHALL "[^\n]+ [VvWwuC] [^\n]+" shared "${symbols}")
if(shared)
  message(FATAL_ERROR "symbols the linker may share with other files:\n${shared}")
endif()
string(REGEX MATCHALL " [TDB] [^\n]+" exported "${symbols}")
list(LENGTH exported count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the AVX2 object exports ${count} symbols, not one:\n${exported}")
endif()
message(STATUS "exports only${exported}")
