# Fails when BINARY holds a fused multiply-add instruction (x86's FMA3 or FMA4): one rounding where
# the source has two, and a replay recorded by a build without them would diverge on it.
execute_process(COMMAND objdump -d --no-show-raw-insn ${BINARY} OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -d ${BINARY} failed")
endif()
string(REGEX MATCHALL "[^\n]*[\t ]vfn?m(add|sub)[a-z0-9]*[\t ][^\n]*" fused "${code}")
if(fused)
  list(LENGTH fused n)
  list(GET fused 0 first)
  message(FATAL_ERROR "${BINARY} holds ${n} fused multiply-add instructions, the first: ${first}")
endif()
message(STATUS "${BINARY}: no fused multiply-add")
