# GoogleTest and GoogleMock for the cross build, compiled from Debian's googletest source package.
# It names its targets GTest::gtest, GTest::gtest_main and GTest::gmock, as find_package does.
set(zemro_googletest_source /usr/src/googletest)
if(NOT EXISTS ${zemro_googletest_source}/CMakeLists.txt)
  message(FATAL_ERROR "${zemro_googletest_source} is missing: scripts/install-deps.sh installs it")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${zemro_googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  # GoogleTest's own sources are not held to the project's warnings.
  target_compile_options(${lib} PRIVATE -w)
endforeach()
