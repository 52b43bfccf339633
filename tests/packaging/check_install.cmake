# Installs the build into a fresh prefix and checks that every file lands where the programs and
# the desktop look for it.
# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DDATADIR=... -DMANDIR=... -DEXE_SUFFIX=...
#       -DWITH_FRONTEND=ON|OFF [-DFLECKDESK_DATADIR=...] -P check_install.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (build every target first):\n${output}")
endif()

function(expect_file relative_path)
  if(NOT EXISTS "${PREFIX}/${relative_path}")
    message(FATAL_ERROR "not installed: ${relative_path}")
  endif()
endfunction()

expect_file("${BINDIR}/fleckfix${EXE_SUFFIX}")
expect_file("${MANDIR}/man1/fleckfix.1")
execute_process(COMMAND "${PREFIX}/${BINDIR}/fleckfix${EXE_SUFFIX}" -version
                OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "Version [0-9]")
  message(FATAL_ERROR "the installed engine does not run: ${status} ${version}")
endif()

if(WITH_FRONTEND)
  # The front end's default engine is the one in its own folder.
  expect_file("${BINDIR}/fleckdesk${EXE_SUFFIX}")
  expect_file("${FLECKDESK_DATADIR}/fleckdesk.html")

  # The desktop entry starts an installed program and names an installed icon.
  set(entry "${DATADIR}/applications/fleckdesk.desktop")
  expect_file("${entry}")
  file(STRINGS "${PREFIX}/${entry}" exec_line REGEX "^Exec=")
  file(STRINGS "${PREFIX}/${entry}" icon_line REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${exec_line}")
  string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")
  expect_file("${BINDIR}/${program}${EXE_SUFFIX}")
  expect_file("${DATADIR}/icons/hicolor/scalable/apps/${icon}.svg")
endif()
message(STATUS "installed into ${PREFIX}")
