# The directory drive on the kernel's vfat and msdos drivers, in one throwaway VM: skipped where
# the VM tool, its packages or a kernel to boot are missing.
add_test(NAME kernel_fat
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kernel_fat_test.sh $<TARGET_FILE:tolverin>)
set_tests_properties(kernel_fat PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 150)
