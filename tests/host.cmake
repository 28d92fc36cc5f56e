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
