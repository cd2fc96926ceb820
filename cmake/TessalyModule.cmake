# tessaly_module(<name> <sources>...): one extension module, one shared library,
# installed into <prefix>/modules.
function(tessaly_module name)
  pybind11_add_module(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE tessaly_common)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  install(TARGETS ${name} LIBRARY DESTINATION modules)
endfunction()

# tessaly_test_module(<name> <sources>...): a module that exists only for the
# test suites; installed under <prefix>/testmodules only with the component
# "tests" (cmake --install ... --component tests), never in a plain install.
function(tessaly_test_module name)
  pybind11_add_module(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE tessaly_common)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  install(TARGETS ${name} LIBRARY DESTINATION testmodules COMPONENT tests EXCLUDE_FROM_ALL)
endfunction()
