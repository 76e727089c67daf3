# Every library include in the repository, "vantrel/..." or <vantrel/...>,
# names a file at that path from the repository root, so that editors, grep
# and documentation tools follow it without a configured build.
#   cmake -DSOURCE_DIR=<repository root> -P check_includes.cmake
# Build trees (folders with a CMakeCache.txt) and hidden folders are skipped.
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(sources)
foreach(entry IN LISTS top_entries)
  if(entry MATCHES "^\\." OR NOT IS_DIRECTORY "${SOURCE_DIR}/${entry}"
     OR EXISTS "${SOURCE_DIR}/${entry}/CMakeCache.txt")
    continue()
  endif()
  file(GLOB_RECURSE found "${SOURCE_DIR}/${entry}/*.h" "${SOURCE_DIR}/${entry}/*.hpp"
    "${SOURCE_DIR}/${entry}/*.cpp" "${SOURCE_DIR}/${entry}/*.cc")
  list(APPEND sources ${found})
endforeach()
if(NOT sources)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

set(broken "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]vantrel/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<](vantrel/[^\">]*)[\">].*$" "\\1"
      path "${line}")
    if(NOT EXISTS "${SOURCE_DIR}/${path}")
      file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
      string(APPEND broken "\n  ${where}: ${path}")
    endif()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "library includes that name no file from the repository root:${broken}")
endif()
list(LENGTH sources count)
message(STATUS "every library include of ${count} sources names a file")
