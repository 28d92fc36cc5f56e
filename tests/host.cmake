# The Linux host's unit tests, each in a fresh directory that plays drive C:.
add_executable(host_tests
  ${CMAKE_CURRENT_LIST_DIR}/host_attributes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_boxes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_buffers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_code_pages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_command_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_drive_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_errors_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_handles_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_task_test.cpp)
target_link_libraries(host_tests PRIVATE tolverin_linux_host tolverin_run_support
                      GTest::gtest_main)
gtest_discover_tests(host_tests)

# The program itself on the host, stopped at each of its calls.
add_executable(host_stop_tests ${CMAKE_CURRENT_LIST_DIR}/host_stop_test.cpp)
target_link_libraries(host_stop_tests PRIVATE tolverin_linux_host tolverin_program
                      tolverin_run_support GTest::gtest_main)
gtest_discover_tests(host_stop_tests)

# The same, signalled by strace at chosen system calls of the whole program.
add_test(NAME host_stop_traced
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/host_stop_traced_test.sh $<TARGET_FILE:tolverin>)
set_tests_properties(host_stop_traced PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The host as whole runs of build/tolverin: scripts, and the lines a failure leaves on standard
# error.
add_executable(host_run_tests ${CMAKE_CURRENT_LIST_DIR}/host_script_run_test.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/host_said_run_test.cpp)
target_link_libraries(host_run_tests PRIVATE tolverin_run_support GTest::gtest_main)
target_compile_definitions(host_run_tests PRIVATE TOLVERIN_BINARY="$<TARGET_FILE:tolverin>")
add_dependencies(host_run_tests tolverin)
gtest_discover_tests(host_run_tests)
