# Fails when a program holds code of the test support (the fakes, the
# fixture): the shipped program never links it.
#   cmake -DNM=<nm> -DPROGRAM=<executable> -P NoTestSupport.cmake
if(NOT NM OR NOT PROGRAM)
  message(FATAL_ERROR "NM and PROGRAM must be set")
endif()
execute_process(COMMAND ${NM} -C --defined-only ${PROGRAM}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${PROGRAM}: ${error}")
endif()
string(REGEX MATCHALL "qvl::(FakeClock|FakePort|ScriptedMessageService|MemorySecretStore|test::[A-Za-z_]+)"
       found "${symbols}")
if(found)
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  foreach(name IN LISTS found)
    message(NOTICE "${PROGRAM} holds test support: ${name}")
  endforeach()
  message(FATAL_ERROR "the program must not link the test support")
endif()
message(STATUS "${PROGRAM}: no test support")
