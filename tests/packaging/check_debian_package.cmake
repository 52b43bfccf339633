# Builds the Debian package of the build into a fresh folder and checks that it holds both
# programs and the files that go with them, declares its dependencies, and that the packaged
# engine runs.
# cmake -DCPACK_CONFIG=<build>/CPackConfig.cmake -DOUTPUT=<folder> -DDPKG_DEB=<dpkg-deb>
#       -DWITH_FRONTEND=ON|OFF -P check_debian_package.cmake
# Ends with "SKIPPED" (the test's skip mark) when dpkg-deb is missing.

if(NOT DPKG_DEB)
  message("SKIPPED: dpkg-deb is not installed")
  return()
endif()

file(REMOVE_RECURSE "${OUTPUT}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CPACK_CONFIG}" -G DEB -B "${OUTPUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages "${OUTPUT}/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB made no package (build every target first):\n${output}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --contents "${packages}" OUTPUT_VARIABLE contents
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" Depends OUTPUT_VARIABLE depends
                COMMAND_ERROR_IS_FATAL ANY)

set(expected_files usr/bin/fleckfix usr/share/man/man1/fleckfix.1)
set(expected_depends libjpeg62-turbo libc6)
if(WITH_FRONTEND)
  list(APPEND expected_files usr/bin/fleckdesk usr/share/fleckdesk/fleckdesk.html
       usr/share/applications/fleckdesk.desktop usr/share/icons/hicolor/scalable/apps/fleckdesk.svg)
  list(APPEND expected_depends libqt6widgets6 libqt6svg6 qt6-qpa-plugins)
endif()
foreach(path IN LISTS expected_files)
  if(NOT contents MATCHES " \\./${path}\n")
    message(FATAL_ERROR "not in the package: /${path}\n${contents}")
  endif()
endforeach()
foreach(package IN LISTS expected_depends)
  if(NOT depends MATCHES "(^|, )${package}( |,|\n|$)")
    message(FATAL_ERROR "not among the dependencies: ${package}\nDepends: ${depends}")
  endif()
endforeach()

# The packaged (stripped) engine runs.
execute_process(COMMAND "${DPKG_DEB}" --extract "${packages}" "${OUTPUT}/root" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OUTPUT}/root/usr/bin/fleckfix" -version
                OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "Version [0-9]")
  message(FATAL_ERROR "the packaged engine does not run: ${status} ${version}")
endif()
message(STATUS "package ${packages} holds ${expected_files}")
