# Installs the built library into a scratch prefix, checks that the installed
# headers are the public set, include only installed headers and each compile
# alone, builds a consumer project against it through find_package(Vantrel)
# and once more through pkg-config, and checks each consumer's output. CONSUMER_FLAGS
# carries the build's sanitizer flags, so that a sanitized library links.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
file(WRITE "${WORK_DIR}/abc.txt" "abc")
set(expected "kAFQmDzST7DWlj99KOF/cg==\n900150983cd24fb0d6963f7d28e17f72\n")

function(check_consumer program)
  execute_process(COMMAND "${program}" "${WORK_DIR}/abc.txt"
    OUTPUT_VARIABLE output COMMAND_ERROR_IS_FATAL ANY)
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${program} printed:\n${output}\nexpected:\n${expected}")
  endif()
endfunction()

file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/vantrel/*.h")
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${prefix}/include/vantrel")
endif()
# The installed headers are exactly the library's public set.
set(public_headers)
foreach(header IN LISTS PUBLIC_HEADERS)
  file(RELATIVE_PATH header "${REPOSITORY_ROOT}" "${header}")
  list(APPEND public_headers "${header}")
endforeach()
list(SORT public_headers)
list(SORT headers)
if(NOT headers STREQUAL public_headers)
  message(FATAL_ERROR "installed headers:\n  ${headers}\nare not the public set:\n  ${public_headers}")
endif()

# An installed header includes installed headers only: a private one (a table,
# the framing code, a processor-specific piece) must never become API.
foreach(header IN LISTS headers)
  file(STRINGS "${prefix}/include/${header}" includes
    REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]vantrel/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<](vantrel/[^\">]*)[\">].*$" "\\1"
      included "${line}")
    if(NOT included IN_LIST headers)
      message(FATAL_ERROR "<${header}> includes <${included}>, which is not installed")
    endif()
  endforeach()
endforeach()

# Every installed header compiles alone with only the installed include root
# on the path, included as a consumer includes it.
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER "${header}" name)
  file(WRITE "${WORK_DIR}/alone/${name}.cpp" "#include <${header}>\n")
  execute_process(COMMAND "${CXX_COMPILER}" -std=c++20 -fsyntax-only -Wall -Wextra -Werror
      "-I${prefix}/include" "${WORK_DIR}/alone/${name}.cpp"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "<${header}> does not compile alone:\n${errors}")
  endif()
endforeach()

# Through the CMake package config.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/consumer" -B "${WORK_DIR}/build"
  -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
check_consumer("${WORK_DIR}/build/md5_of_file")

# Which library a program loads: a program linked against the shared library
# names libvantrel.so.MAJOR, one linked against the static library none.
find_program(READELF readelf)
function(check_linkage program shared)
  if(NOT READELF)
    return()
  endif()
  execute_process(COMMAND "${READELF}" -d "${program}" OUTPUT_VARIABLE dynamic
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "\\(NEEDED\\)[^\n]*libvantrel[^\n]*" needed "${dynamic}")
  if(shared AND NOT needed MATCHES "\\[libvantrel\\.so\\.[0-9]+\\]")
    message(FATAL_ERROR "${program} does not load libvantrel.so.MAJOR: ${needed}")
  elseif(NOT shared AND needed)
    message(FATAL_ERROR "${program} is linked statically but loads ${needed}")
  endif()
endfunction()
file(GLOB shared_library "${prefix}/${INSTALL_LIBDIR}/libvantrel.so")
if(shared_library)
  check_linkage("${WORK_DIR}/build/md5_of_file" TRUE)
  if(NOT EXISTS "${WORK_DIR}/build/md5_of_file_static")
    message(FATAL_ERROR "the package config offers no Vantrel::vantrel_static")
  endif()
  check_consumer("${WORK_DIR}/build/md5_of_file_static")
  check_linkage("${WORK_DIR}/build/md5_of_file_static" FALSE)
endif()

# Through pkg-config, as a build without CMake would.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(WARNING "pkg-config not found: the build through vantrel.pc is not checked")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} "${prefix}/${INSTALL_LIBDIR}/pkgconfig")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs vantrel
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${CONSUMER_FLAGS} ${flags}")
# The linker takes the shared library where there is one; the run path lets
# the program find it in the scratch prefix.
execute_process(COMMAND "${CXX_COMPILER}" -std=c++20 -o "${WORK_DIR}/md5_of_file_pc"
  "${SOURCE_DIR}/consumer/main.cpp" ${flags} "-Wl,-rpath,${prefix}/${INSTALL_LIBDIR}"
  COMMAND_ERROR_IS_FATAL ANY)
check_consumer("${WORK_DIR}/md5_of_file_pc")
if(shared_library)
  check_linkage("${WORK_DIR}/md5_of_file_pc" TRUE)
  # The static library through the flags of a static build, which name the
  # library's own dependencies too.
  execute_process(COMMAND "${PKG_CONFIG}" --static --libs vantrel
    OUTPUT_VARIABLE static_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "-lvantrel" "-Wl,-Bstatic -lvantrel -Wl,-Bdynamic" static_libs "${static_libs}")
  separate_arguments(static_libs UNIX_COMMAND "${static_libs}")
  separate_arguments(cflags UNIX_COMMAND "${CONSUMER_FLAGS} -I${prefix}/include")
  execute_process(COMMAND "${CXX_COMPILER}" -std=c++20 -o "${WORK_DIR}/md5_of_file_pc_static"
    "${SOURCE_DIR}/consumer/main.cpp" ${cflags} ${static_libs}
    COMMAND_ERROR_IS_FATAL ANY)
  check_consumer("${WORK_DIR}/md5_of_file_pc_static")
  check_linkage("${WORK_DIR}/md5_of_file_pc_static" FALSE)
endif()
