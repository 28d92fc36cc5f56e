# Hostile drive contents met by the real program in bounded runs, as root and as another user.
add_executable(swap_runner ${CMAKE_CURRENT_LIST_DIR}/swap_runner.cpp)
target_link_libraries(swap_runner PRIVATE tolverin_linux_host tolverin_program)

add_executable(hostile_tests ${CMAKE_CURRENT_LIST_DIR}/hostile_drive_test.cpp)
target_link_libraries(hostile_tests PRIVATE tolverin_run_support GTest::gtest_main)
target_compile_definitions(hostile_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>"
  SWAP_RUNNER="$<TARGET_FILE:swap_runner>"
  HOSTILE_RUN="${CMAKE_CURRENT_LIST_DIR}/hostile_run.sh")
if(TOLVERIN_SANITIZE)
  # The sanitizers' runtime needs descriptors of its own, so a capped run fails in it.
  target_compile_definitions(hostile_tests PRIVATE SANITIZED_PROGRAM=1)
endif()
gtest_discover_tests(hostile_tests PROPERTIES TIMEOUT 300)
