# One bounded run of a fuzz target (see CMakeLists.txt): a fresh working
# corpus, the committed seeds read but never written, findings kept apart.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}" "${ARTIFACTS}")
execute_process(
  COMMAND "${TARGET}" -max_total_time=${SECONDS} -timeout=${INPUT_TIMEOUT} -print_final_stats=1
          -artifact_prefix=${ARTIFACTS}/ "${WORK}" "${SEEDS}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a fault (exit ${rc}); the input is in ${ARTIFACTS}")
endif()
