# Nothing lost: the boot file whole, old or new, under every failed host call, every crash and
# copies of the program run at once.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(nothing_lost_tests
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_crash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_race_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp)
target_link_libraries(nothing_lost_tests PRIVATE GTest::gtest_main)
target_compile_definitions(nothing_lost_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>"
  FAULT_RUNNER="$<TARGET_FILE:fault_runner>"
  TRACED_RUN="${CMAKE_CURRENT_LIST_DIR}/nothing_lost_traced.sh")
target_include_directories(nothing_lost_tests PRIVATE ${PROJECT_SOURCE_DIR})
gtest_discover_tests(nothing_lost_tests PROPERTIES TIMEOUT 300)
