# Installs the built library into a scratch prefix, builds a consumer project
# against it through find_package(Vantrel) and checks the consumer's output.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/consumer" -B "${WORK_DIR}/build"
  -G Ninja "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" "-DCMAKE_CXX_COMPILER=${CONSUMER_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
file(WRITE "${WORK_DIR}/abc.txt" "abc")
execute_process(COMMAND "${WORK_DIR}/build/md5_of_file" "${WORK_DIR}/abc.txt"
  OUTPUT_VARIABLE output COMMAND_ERROR_IS_FATAL ANY)
set(expected "kAFQmDzST7DWlj99KOF/cg==\n900150983cd24fb0d6963f7d28e17f72\n")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "consumer printed:\n${output}\nexpected:\n${expected}")
endif()
