# The installed tree: launcher, a venv that sees Debian's site packages, the
# entry script, the modules (found through a .pth file), the extensions and a
# bytecode cache (python/bytecode) for the -OO level the launcher runs at.
# The entry script's own modules lie beside it.
file(GLOB TESSALY_ENTRY_FILES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tessaly/*.py")
install(FILES ${TESSALY_ENTRY_FILES} DESTINATION tessaly)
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
  # The venv's interpreter reads (and, where it may, writes) bytecode in its
  # own folder: nobody but root can write beside Debian's packages, and a
  # cache prefix the user set stays in force (cmake/tessaly_bytecode.py).
  file(COPY \"${CMAKE_CURRENT_SOURCE_DIR}/cmake/tessaly_bytecode.py\"
       DESTINATION \"\${prefix}/python/lib/python3.11/site-packages\")
  file(WRITE \"\${prefix}/python/lib/python3.11/site-packages/tessaly-bytecode.pth\"
       \"import tessaly_bytecode\\n\")
  message(STATUS \"Compiling bytecode: \${prefix}/python/bytecode\")
  execute_process(
    COMMAND \"\${prefix}/python/bin/python3\" -OO -X \"pycache_prefix=\${prefix}/python/bytecode\"
            \"${CMAKE_CURRENT_SOURCE_DIR}/cmake/bytecode.py\" \"\${prefix}/tessaly/main.py\"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"bytecode compilation failed: \${rc}\")
  endif()
")
