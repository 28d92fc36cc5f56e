# Drive C: in a disk image: the FAT drive against images that mkfs.fat made and mtools filled.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(image_tests
  ${CMAKE_CURRENT_LIST_DIR}/image_fat_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_open_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_disk.cpp)
target_link_libraries(image_tests PRIVATE tolverin_linux_host GTest::gtest_main)
target_include_directories(image_tests PRIVATE ${PROJECT_SOURCE_DIR})
gtest_discover_tests(image_tests PROPERTIES TIMEOUT 300)
