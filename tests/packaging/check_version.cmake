# Runs PROGRAM --version and checks that it succeeds and prints exactly
# "NAME VERSION" on one line, VERSION being the project version.
execute_process(COMMAND "${PROGRAM}" --version
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "${NAME} ${VERSION}\n")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --version exited with ${status}: ${errors}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} --version printed \"${output}\", expected \"${expected}\"")
endif()
