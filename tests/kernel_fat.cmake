# The directory drive on the kernel's vfat and msdos drivers, in one throwaway VM: skipped where
# the VM tool, its packages or a kernel to boot are missing.
add_test(NAME kernel_fat
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kernel_fat_test.sh $<TARGET_FILE:tolverin>)
set_tests_properties(kernel_fat PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 150)

# Staging files the system refuses: on a small tmpfs (root), and under a name too long.
add_executable(staging_refused_tests ${CMAKE_CURRENT_LIST_DIR}/staging_refused_test.cpp)
target_link_libraries(staging_refused_tests PRIVATE tolverin_run_support GTest::gtest_main)
target_compile_definitions(staging_refused_tests PRIVATE
  TOLVERIN_BINARY="$<TARGET_FILE:tolverin>")
gtest_discover_tests(staging_refused_tests)
