# The committed .ico files are what xpm_to_ico makes of the committed XPM images.
foreach(icon icon_1 icon_2)
  execute_process(COMMAND ${TOOL} ${RESOURCES}/${icon}.xpm ${OUT}/${icon}.ico RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "xpm_to_ico ${icon}.xpm failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${icon}.ico ${RESOURCES}/${icon}.ico
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "resources/${icon}.ico is not made from resources/${icon}.xpm: "
                        "run xpm_to_ico resources/${icon}.xpm resources/${icon}.ico")
  endif()
endforeach()
