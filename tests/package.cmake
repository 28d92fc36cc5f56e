# The Debian package that make deb makes: built in a release tree of its own, checked by
# lintian, installed into a fresh root, run from PATH there and purged.
add_test(NAME package
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${CMAKE_CURRENT_BINARY_DIR}/package)
set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
