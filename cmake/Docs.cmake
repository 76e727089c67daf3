# The API reference: `cmake --build build --target docs` writes HTML to
# build/docs/html from the public headers, the set that is installed. Any
# Doxygen warning (a broken reference, a malformed command) fails the target;
# the warnings are in build/docs/warnings.txt.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: no target docs")
  return()
endif()
set(VANTREL_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
list(JOIN VANTREL_PUBLIC_HEADERS " " VANTREL_DOCS_INPUT)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${VANTREL_DOCS_DIR}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VANTREL_DOCS_DIR}/html
  COMMAND Doxygen::doxygen ${VANTREL_DOCS_DIR}/Doxyfile
  DEPENDS ${VANTREL_PUBLIC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/Doxyfile.in
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Writing the API reference to ${VANTREL_DOCS_DIR}/html"
  VERBATIM)
