# Builds each layer probe (see CMakeLists.txt): every one must fail because its header cannot be
# found, and the control must build.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_control
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the control probe, which includes only from below, does not build:\n${output}")
endif()
set(failures "")
foreach(name IN LISTS PROBES)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_${name}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    string(APPEND failures "  ${name}: compiled, though it includes a header its layer must not reach\n")
  elseif(NOT output MATCHES "No such file or directory")
    string(APPEND failures "  ${name}: failed for another reason:\n${output}\n")
  else()
    message(STATUS "${name}: refused, as it should be")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "layers not held:\n${failures}")
endif()
