# The tests of a sanitizer build (ZUNDIAL_SANITIZE), included after every test is defined.

# A report fails its test also when it comes from a child process whose exit status the test
# does not see: the operator, the phone under Xvfb, the helper that the save test kills. Their
# standard error goes into the test's output.
get_property(zundial_sanitized_tests DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS zundial_sanitized_tests)
  get_test_property(${test} FAIL_REGULAR_EXPRESSION failing)
  if(NOT failing)
    set(failing)
  endif()
  list(APPEND failing "SUMMARY: [A-Za-z]*Sanitizer" "runtime error: ")
  set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "${failing}")
endforeach()
