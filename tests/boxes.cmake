# The message boxes' tests: the chooser, the keys and text of a box, the icons, and real boxes
# on a terminal under tmux and on an X display under Xvfb.
set(BOX_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(BOX_SCREENS ${CMAKE_CURRENT_BINARY_DIR}/box_screens)
set(BOX_SKIPPED 77)

add_executable(box_unit_tests
  ${BOX_TESTS}/box_choose_test.cpp
  ${BOX_TESTS}/box_face_test.cpp
  ${BOX_TESTS}/box_text_test.cpp
  ${BOX_TESTS}/box_icons_test.cpp)
target_link_libraries(box_unit_tests PRIVATE tolverin_boxes tolverin_icons tolverin_icon_files
                      GTest::gtest_main)
target_compile_definitions(box_unit_tests PRIVATE
  RESOURCES_DIR="${CMAKE_CURRENT_LIST_DIR}/../resources")
gtest_discover_tests(box_unit_tests)

# The driver sits beside where the executable will, to find the window module as it does.
add_executable(box_show ${BOX_TESTS}/box_show.cpp)
target_link_libraries(box_show PRIVATE tolverin_boxes)
set_target_properties(box_show PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

add_test(NAME box_terminal
  COMMAND bash ${BOX_TESTS}/box_tmux_test.sh $<TARGET_FILE:box_show> ${BOX_SCREENS})
add_test(NAME box_window
  COMMAND bash ${BOX_TESTS}/box_window_test.sh $<TARGET_FILE:box_show> ${BOX_SCREENS})
add_test(NAME box_program_terminal
  COMMAND bash ${BOX_TESTS}/box_program_terminal_test.sh $<TARGET_FILE:tolverin> ${BOX_SCREENS})
# The program installed under a prefix of the tests' own, not the configured one.
include(GNUInstallDirs)
set(BOX_INSTALL ${CMAKE_CURRENT_BINARY_DIR}/box_install)
add_test(NAME box_install COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${BOX_INSTALL})
set_tests_properties(box_install PROPERTIES FIXTURES_SETUP box_installed)
add_test(NAME box_program_window
  COMMAND bash ${BOX_TESTS}/box_program_window_test.sh $<TARGET_FILE:tolverin> ${BOX_SCREENS}
          ${BOX_INSTALL}/${CMAKE_INSTALL_BINDIR}/tolverin)
set_tests_properties(box_program_window PROPERTIES FIXTURES_REQUIRED box_installed)
set_tests_properties(box_terminal box_window box_program_terminal box_program_window PROPERTIES
  SKIP_RETURN_CODE ${BOX_SKIPPED} TIMEOUT 240)

set(BOX_EXECUTABLES $<TARGET_FILE:box_show>)
if(TARGET tolverin)
  list(APPEND BOX_EXECUTABLES $<TARGET_FILE:tolverin>)
endif()
add_test(NAME box_executables_without_toolkit
  COMMAND ${CMAKE_COMMAND} "-DEXECUTABLES=${BOX_EXECUTABLES}" -P ${BOX_TESTS}/box_no_toolkit.cmake)

add_test(NAME box_committed_icons_current
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:xpm_to_ico>
          -DRESOURCES=${CMAKE_CURRENT_LIST_DIR}/../resources -DOUT=${CMAKE_CURRENT_BINARY_DIR}
          -P ${BOX_TESTS}/box_ico_current.cmake)

foreach(check rc desktop manual)
  add_test(NAME box_resource_${check}
    COMMAND bash ${BOX_TESTS}/box_resource_test.sh ${check} ${CMAKE_CURRENT_LIST_DIR}/..
            ${CMAKE_CURRENT_BINARY_DIR} ${TOLVERIN_MANUAL})
  set_tests_properties(box_resource_${check} PROPERTIES SKIP_RETURN_CODE ${BOX_SKIPPED})
endforeach()
