# The Linux host's unit tests, each in a fresh directory that plays drive C:.
find_package(GTest REQUIRED)
include(GoogleTest)

set(HOST_TEST_NAMES attributes boxes buffers code_pages command_line drive errors handles settings
    task)
list(TRANSFORM HOST_TEST_NAMES PREPEND ${CMAKE_CURRENT_LIST_DIR}/host_)
list(TRANSFORM HOST_TEST_NAMES APPEND _test.cpp)
add_executable(host_tests ${HOST_TEST_NAMES} ${CMAKE_CURRENT_LIST_DIR}/drive.cpp)
target_link_libraries(host_tests PRIVATE tolverin_linux_host GTest::gtest_main)
gtest_discover_tests(host_tests)

# The program itself on the host, stopped at each of its calls.
add_executable(host_stop_tests ${CMAKE_CURRENT_LIST_DIR}/host_stop_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/drive.cpp)
target_link_libraries(host_stop_tests PRIVATE tolverin_linux_host tolverin_program
                      GTest::gtest_main)
gtest_discover_tests(host_stop_tests)

# The same, signalled by strace at chosen system calls of the whole program.
add_test(NAME host_stop_traced
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/host_stop_traced_test.sh $<TARGET_FILE:tolverin>)
set_tests_properties(host_stop_traced PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
