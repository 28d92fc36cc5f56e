# The images every image test makes, fills and checks with mkfs.fat, mtools and fsck.fat.
add_library(tolverin_image_disk STATIC ${CMAKE_CURRENT_LIST_DIR}/image_disk.cpp)
target_include_directories(tolverin_image_disk PUBLIC ${PROJECT_SOURCE_DIR})

# Drive C: in a disk image: the FAT drive against images that mkfs.fat made and mtools filled.
add_executable(image_tests
  ${CMAKE_CURRENT_LIST_DIR}/image_fat_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_fat_integrity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_open_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_refusal_test.cpp)
target_link_libraries(image_tests PRIVATE tolverin_image_disk tolverin_linux_host GTest::gtest_main)
gtest_discover_tests(image_tests PROPERTIES TIMEOUT 300)

# The program as whole processes on images, the same checks made by mtools and fsck.fat; and on
# a directory drive that keeps no DOS attributes.
add_executable(image_run_tests
  ${CMAKE_CURRENT_LIST_DIR}/image_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attributes_lost_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/next_start_test.cpp)
target_link_libraries(image_run_tests PRIVATE tolverin_image_disk tolverin_run_support
                      GTest::gtest_main)
target_compile_definitions(image_run_tests PRIVATE TOLVERIN_BINARY="$<TARGET_FILE:tolverin>")
gtest_discover_tests(image_run_tests PROPERTIES TIMEOUT 300)

# Nothing lost on an image: the host calls failed in turn through fault_runner, and every write
# and sync of the image failed or killed in turn under strace.
add_executable(image_nothing_lost_tests
  ${CMAKE_CURRENT_LIST_DIR}/image_nothing_lost_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_nothing_lost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_support.cpp)
target_link_libraries(image_nothing_lost_tests PRIVATE tolverin_image_disk tolverin_run_support
                      GTest::gtest_main)
target_compile_definitions(image_nothing_lost_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>"
  FAULT_RUNNER="$<TARGET_FILE:fault_runner>"
  IMAGE_TRACED_RUN="${CMAKE_CURRENT_LIST_DIR}/nothing_lost_traced.sh")
gtest_discover_tests(image_nothing_lost_tests PROPERTIES TIMEOUT 600)

# Damaged and hostile volumes refused quickly and within bounds, in memory.
add_executable(image_bounds_tests ${CMAKE_CURRENT_LIST_DIR}/image_bounds_test.cpp)
target_link_libraries(image_bounds_tests PRIVATE tolverin_linux_host GTest::gtest_main)
target_compile_definitions(image_bounds_tests PRIVATE TOLVERIN_BINARY="$<TARGET_FILE:tolverin>")
gtest_discover_tests(image_bounds_tests PROPERTIES TIMEOUT 120)

# What a power cut can leave: every state of the image between two syncs of a traced switch,
# checked as a kill's are.
add_executable(image_power_cut_tests
  ${CMAKE_CURRENT_LIST_DIR}/image_power_cut_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_nothing_lost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_lost_support.cpp)
target_link_libraries(image_power_cut_tests PRIVATE tolverin_image_disk tolverin_run_support
                      tolverin_linux_host GTest::gtest_main)
target_compile_definitions(image_power_cut_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>"
  IMAGE_TRACED_RUN="${CMAKE_CURRENT_LIST_DIR}/nothing_lost_traced.sh")
gtest_discover_tests(image_power_cut_tests PROPERTIES TIMEOUT 900)

# The layer that gathers an NBD disk's writes between syncs and reads ahead, over a disk in
# memory that answers requests in flight out of order.
add_executable(image_gathered_blocks_tests ${CMAKE_CURRENT_LIST_DIR}/image_gathered_blocks_test.cpp)
target_link_libraries(image_gathered_blocks_tests PRIVATE tolverin_linux_host GTest::gtest_main)
gtest_discover_tests(image_gathered_blocks_tests)

# The qemu-storage-daemon a run starts for the other formats: what it finds, and how it fails.
add_executable(image_storage_daemon_tests ${CMAKE_CURRENT_LIST_DIR}/image_storage_daemon_test.cpp)
target_link_libraries(image_storage_daemon_tests PRIVATE tolverin_image_disk tolverin_linux_host
                      GTest::gtest_main)
gtest_discover_tests(image_storage_daemon_tests PROPERTIES TIMEOUT 300)

# Servers that fall silent or go away, at the start or while serving, and what a switch asks of
# an NBD export with FUA and without.
add_executable(image_server_waits_tests ${CMAKE_CURRENT_LIST_DIR}/image_server_waits_test.cpp)
target_link_libraries(image_server_waits_tests PRIVATE tolverin_image_disk tolverin_linux_host
                      tolverin_program tolverin_run_support GTest::gtest_main)
target_compile_definitions(image_server_waits_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>")
gtest_discover_tests(image_server_waits_tests PROPERTIES TIMEOUT 120)
