# The installed tree: launcher, a venv that sees Debian's site packages, the
# entry script, the modules (found through a .pth file) and the extensions.
install(FILES tessaly/main.py DESTINATION tessaly)
install(DIRECTORY extensions/ DESTINATION extensions FILES_MATCHING PATTERN "*.py")
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  if(NOT EXISTS \"\${prefix}/python/bin/python3\")
    message(STATUS \"Creating venv: \${prefix}/python\")
    execute_process(
      COMMAND \"${TESSALY_PYTHON}\" -m venv --system-site-packages --without-pip \"\${prefix}/python\"
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"venv creation failed: \${rc}\")
    endif()
  endif()
  file(WRITE \"\${prefix}/python/lib/python3.11/site-packages/tessaly.pth\" \"../../../../modules\\n\")
")
