# The warnings every target of ours compiles with, in one place. TESSALY_WERROR
# makes them errors; it is on by default where CI=true (the CI environment).
if("$ENV{CI}" STREQUAL "true")
  set(_tessaly_werror_default ON)
else()
  set(_tessaly_werror_default OFF)
endif()
option(TESSALY_WERROR "treat compiler warnings as errors" ${_tessaly_werror_default})
add_library(tessaly_warnings INTERFACE)
target_compile_options(tessaly_warnings INTERFACE
    -Wall -Wextra -Wno-unused-parameter $<$<BOOL:${TESSALY_WERROR}>:-Werror>)

# tessaly_module(<name> <sources>...): one extension module, one shared library,
# installed into <prefix>/modules.
function(tessaly_module name)
  pybind11_add_module(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE tessaly_common tessaly_warnings)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  install(TARGETS ${name} LIBRARY DESTINATION modules)
endfunction()

# tessaly_test_module(<name> <sources>...): a module that exists only for the
# test suites; installed under <prefix>/testmodules only with the component
# "tests" (cmake --install ... --component tests), never in a plain install.
function(tessaly_test_module name)
  pybind11_add_module(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE tessaly_common tessaly_warnings)
  install(TARGETS ${name} LIBRARY DESTINATION testmodules COMPONENT tests EXCLUDE_FROM_ALL)
endfunction()
