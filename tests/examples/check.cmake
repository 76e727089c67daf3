# Installs the built library into a scratch prefix, builds the programs under
# examples/ against it through find_package(Vantrel), as a newcomer who copies
# them would, and checks what each prints. The expected ciphertexts are those
# that vantrel-cli and the window give for the same cipher, mode and pass
# phrase; the digests are published test vectors. CONSUMER_FLAGS carries the
# build's sanitizer flags, so that a sanitized library links.
#   cmake -DBUILD_DIR=... -DEXAMPLES_DIR=... -DWORK_DIR=... -DCXX_COMPILER=...
#         [-DCONSUMER_FLAGS=...] -P check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${EXAMPLES_DIR}" -B "${WORK_DIR}/build" -G Ninja
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS} -Wall -Wextra -Werror"
  "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the examples do not build:\n${output}")
endif()

set(run "${WORK_DIR}/run")
file(MAKE_DIRECTORY "${run}")
file(WRITE "${run}/abc.txt" "abc")
string(REPEAT "x" 10000 ten_thousand)
file(WRITE "${run}/x.bin" "${ten_thousand}")

set(failures "")
# expect(STATUS OUTPUT PROGRAM ARGS...): PROGRAM ARGS, run in the scratch
# folder, exits with STATUS and prints exactly OUTPUT.
function(expect expected_status expected_output program)
  execute_process(COMMAND "${WORK_DIR}/build/${program}" ${ARGN} WORKING_DIRECTORY "${run}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status STREQUAL expected_status OR NOT output STREQUAL expected_output)
    string(APPEND failures "\n${program} ${ARGN}: exit ${status}, printed:\n${output}${errors}"
      "expected exit ${expected_status} and:\n${expected_output}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

expect(0 "900150983cd24fb0d6963f7d28e17f72  abc.txt\n" digest_file MD5 abc.txt)
expect(0 "a9993e364706816aba3e25717850c26c9cd0d89d  abc.txt\n"
  digest_file "secure hash algorithm 1" abc.txt)
expect(2 "" digest_file "no such hash" abc.txt)
expect(1 "" digest_file MD5 missing.txt)

expect(0 "ciphertext: Vy6mHuVvehMDQQFhwgVv7yo=\ndecrypted:  Hello, World! 123\n"
  encrypt_buffer Blowfish cts TopAsh "Hello, World! 123")
expect(0 "ciphertext: 7cBi6y4aP71iM0R4tTQZjTM=\ndecrypted:  Hello, World! 123\n"
  encrypt_buffer Twofish ofb TopAsh "Hello, World! 123")
expect(2 "" encrypt_buffer Blowfish ctr TopAsh "Hello")

expect(0 "progress: 10000 bytes
progress: 10000 bytes
MD5 of the ciphertext file: 8fba81f70a827ac76bd8f0353ddbd92d
progress: 10000 bytes
check value of the chain:   a1da53b7c8cb3489a9a590478e09fc43
enciphered digest by hand:  a1da53b7c8cb3489a9a590478e09fc43
" chain_progress x.bin TopAsh)
file(READ "${run}/x.bin" unchanged)
if(NOT unchanged STREQUAL ten_thousand)
  string(APPEND failures "\nchain_progress changed its input file")
endif()

expect(0 "Message Digest 5 (Hash, 128bit Digestsize)
digest: kAFQmDzST7DWlj99KOF/cg==
Blowfish (448bit Key)
encrypted: Vy6mHuVvehMDQQFhwgVv7yo=
decrypted: Hello, World! 123
Twofish: v/O+7qB/JaREQRRKRhFsops=
" managers abc.txt)

expect(0 "Hexadecimal with colons
MD5(abc) = 90:01:50:98:3c:d2:4f:b0:d6:96:3f:7d:28:e1:7f:72
back: Van
refused: Input is not an valid Hexadecimal with colons Format.
" own_format)

# abc sealed to one X25519 key: a header of 168 bytes and a payload of 35
# (nonce, text, tag), as armour in 64-column lines.
expect(0 "abc.txt: 3 bytes sealed into 345 bytes of armour, opened unchanged\n" seal_file abc.txt)
expect(1 "" seal_file missing.txt)

if(failures)
  message(FATAL_ERROR "examples:${failures}")
endif()
message(STATUS "every example built and printed what it should")
