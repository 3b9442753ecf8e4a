# The test HTTPS server (tests/support/https_server.py) for the test programs of both builds. It
# runs on the build machine: in the Windows cross build CTest starts it as it is, and only the test
# programs themselves go through the emulator.

# The test HTTPS server needs only the standard library. The system's interpreter starts fastest
# (a version manager's shim in front of it costs a second per start), so it is preferred when
# present.
find_program(ZEMRO_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZEMRO_TEST_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(ZEMRO_TEST_PYTHON ${Python3_EXECUTABLE} CACHE FILEPATH "Python 3 for the test HTTPS server" FORCE)
endif()

# One HTTPS test server for all tests of the program `name` under ctest, instead of certificates
# and a server per test (each test is a process of its own). Adds the tests <name>.https_start and
# <name>.https_stop, run before the first and after the last test that needs the server, and sets
# `properties_var` to the test properties that make a test need it and tell it where it is.
# Further arguments name more servers to start beside it, each "<certificate>-<accept delay in
# ms>" (https_fixture.py), for test programs that cannot start servers of their own.
function(zemro_shared_https_server name properties_var)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name}-https)
  set(script ${PROJECT_SOURCE_DIR}/tests/support/https_fixture.py)
  add_test(NAME ${name}.https_start COMMAND ${ZEMRO_TEST_PYTHON} ${script} start ${folder} ${ARGN})
  add_test(NAME ${name}.https_stop COMMAND ${ZEMRO_TEST_PYTHON} ${script} stop ${folder})
  set_tests_properties(${name}.https_start PROPERTIES FIXTURES_SETUP ${name}_https)
  set_tests_properties(${name}.https_stop PROPERTIES FIXTURES_CLEANUP ${name}_https)
  # Wine shows the build machine's root folder as drive Z:.
  set(seen_as ${folder})
  if(WIN32)
    set(seen_as Z:${folder})
  endif()
  set(${properties_var} FIXTURES_REQUIRED ${name}_https
    ENVIRONMENT_MODIFICATION "ZEMRO_TEST_HTTPS_SERVER=set:${seen_as}" PARENT_SCOPE)
endfunction()
