# Fails, with the fix in the message, when the loader text the console carries
# is not the one the module build generates.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CARRIED} ${BUILT} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${CARRIED} is not the loader generated with the module (${BUILT}); copy the generated file over it")
endif()
