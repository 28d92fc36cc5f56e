# Nothing lost: the boot file whole, old or new, under every failed host call, every crash and
# copies of the program run at once.
add_executable(nothing_lost_tests
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_crash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_race_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_support.cpp)
target_link_libraries(nothing_lost_tests PRIVATE tolverin_run_support GTest::gtest_main)
target_compile_definitions(nothing_lost_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>"
  FAULT_RUNNER="$<TARGET_FILE:fault_runner>"
  TRACED_RUN="${CMAKE_CURRENT_LIST_DIR}/nothing_lost_traced.sh")
gtest_discover_tests(nothing_lost_tests PROPERTIES TIMEOUT 300)
