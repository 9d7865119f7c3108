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

if(ZUNDIAL_SANITIZE STREQUAL "thread")
  # The phone against a real sound server with the local operator: Qt starts the operator with
  # clone(CLONE_VM | CLONE_VFORK), and gcc 12's ThreadSanitizer runs its after-fork step for
  # that child in the memory it shares with the parent, so the window thread's interceptor
  # count ends at -1 and from then on the sanitizer ignores every lock that thread takes. With
  # libpulse's main loop lock invisible, every access that lock guards is reported as a race
  # with the sound thread (a debugger shows the lock held). The same locking runs cleanly under
  # the sanitizer in pulse_wave_devices_tests, the audio tuning tests and xvfb_phone (a call
  # through the capture thread, the operator started by the script); this program still runs
  # in the other builds.
  set_tests_properties(real_sound_tests PROPERTIES DISABLED TRUE)
endif()
