# Finds what the Python module needs: pybind11's headers and a Python with
# its development files. Sets VANTREL_PYTHON_TOOLS_FOUND.
#
# pybind11 is looked up without its own Python search. The interpreter is
# the one given as Python_EXECUTABLE (pip passes the one it builds for);
# otherwise the one installed under the prefix that pybind11 came from, so
# that a distribution's pybind11 and pytest go with its own Python even when
# another interpreter (pyenv, a virtual environment) comes first on PATH.
set(PYBIND11_NOPYTHON ON)
find_package(pybind11 2.6 CONFIG QUIET)
set(VANTREL_PYTHON_TOOLS_FOUND OFF)
if(pybind11_FOUND)
  if(NOT DEFINED Python_EXECUTABLE AND NOT DEFINED Python_ROOT_DIR)
    # pybind11_DIR is <prefix>/lib/cmake/pybind11 or <prefix>/share/cmake/pybind11.
    cmake_path(GET pybind11_DIR PARENT_PATH prefix)
    cmake_path(GET prefix PARENT_PATH prefix)
    cmake_path(GET prefix PARENT_PATH prefix)
    if(EXISTS "${prefix}/bin/python3")
      set(Python_EXECUTABLE "${prefix}/bin/python3" CACHE FILEPATH "Python interpreter")
    endif()
  endif()
  find_package(Python 3.8 QUIET COMPONENTS Interpreter Development.Module)
  if(Python_FOUND)
    set(VANTREL_PYTHON_TOOLS_FOUND ON)
  endif()
endif()
