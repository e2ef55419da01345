# Install rules and the Debian package of the desktop app. Included by
# host/CMakeLists.txt once the app target exists; `make package` and
# `make package-local` run cpack on the result.
#
# The package carries the back end of the page build it embeds: the
# description says so when that is the local build.

set(TVR_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TVR_PACKAGE_NAME tvr-student)
set(TVR_PACKAGE_MAINTAINER "Tavrel <support@tavrel.com>" CACHE STRING "Maintainer field of the Debian package")
set(TVR_METAINFO ${TVR_PACKAGING_DIR}/com.tavrel.student.metainfo.xml)
set(TVR_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package-files)

# Generated files: icon sizes from the one drawing, the changelog from the
# release notes in the AppStream metadata, the notices of the bundled
# libraries, the compressed manual page.
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip REQUIRED)
set(TVR_ICON_PNGS)
foreach(size 128 256)
  set(png ${TVR_PACKAGE_FILES}/icons/${size}x${size}/tavrel-student.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TVR_PACKAGE_FILES}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${TVR_PACKAGING_DIR}/icons/tavrel-student.svg
    DEPENDS ${TVR_PACKAGING_DIR}/icons/tavrel-student.svg
    COMMENT "Drawing the ${size} px app icon"
    VERBATIM)
  list(APPEND TVR_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${TVR_PACKAGE_FILES}/changelog.gz
  COMMAND ${NODE} ${TVR_PACKAGING_DIR}/debian-changelog.mjs ${TVR_METAINFO} ${TVR_PACKAGE_NAME} ${PROJECT_VERSION}
          ${TVR_PACKAGE_MAINTAINER} ${TVR_PACKAGE_FILES}/changelog
  COMMAND ${GZIP} -9nf ${TVR_PACKAGE_FILES}/changelog
  DEPENDS ${TVR_METAINFO} ${TVR_PACKAGING_DIR}/debian-changelog.mjs
  COMMENT "Writing the package changelog"
  VERBATIM)
add_custom_command(
  OUTPUT ${TVR_PACKAGE_FILES}/tavrel-student.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${TVR_PACKAGING_DIR}/tavrel-student.1 ${TVR_PACKAGE_FILES}/tavrel-student.1
  COMMAND ${GZIP} -9nf ${TVR_PACKAGE_FILES}/tavrel-student.1
  DEPENDS ${TVR_PACKAGING_DIR}/tavrel-student.1
  VERBATIM)
set(TVR_PAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../page)
add_custom_command(
  OUTPUT ${TVR_PACKAGE_FILES}/copyright
  COMMAND ${NODE} ${TVR_PACKAGING_DIR}/copyright.mjs ${TVR_PAGE_DIR} ${TVR_PACKAGE_FILES}/copyright
  DEPENDS ${TVR_PAGE_DIR}/package-lock.json ${TVR_PACKAGING_DIR}/copyright.mjs
  COMMENT "Writing the package copyright file"
  VERBATIM)
add_custom_target(tvr-package-files
  DEPENDS ${TVR_ICON_PNGS} ${TVR_PACKAGE_FILES}/changelog.gz ${TVR_PACKAGE_FILES}/copyright
          ${TVR_PACKAGE_FILES}/tavrel-student.1.gz)

install(TARGETS tavrel-student RUNTIME DESTINATION bin)
install(TARGETS tvr-page-bytes LIBRARY DESTINATION lib/tavrel-student/web-extensions
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${TVR_PACKAGE_FILES}/tavrel-student.1.gz DESTINATION share/man/man1)
install(FILES ${TVR_PACKAGING_DIR}/tavrel-student.desktop DESTINATION share/applications)
install(FILES ${TVR_PACKAGING_DIR}/icons/tavrel-student.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${TVR_METAINFO} DESTINATION share/metainfo)
install(FILES ${TVR_PACKAGE_FILES}/changelog.gz ${TVR_PACKAGE_FILES}/copyright
        DESTINATION share/doc/${TVR_PACKAGE_NAME})

# Which back end the embedded page talks to, from the page build's manifest
# (read again whenever the page is rebuilt).
set(TVR_PAGE_MODE unknown)
if(EXISTS ${TVR_PAGE_DIST}/tvr-build.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TVR_PAGE_DIST}/tvr-build.json)
  file(READ ${TVR_PAGE_DIST}/tvr-build.json TVR_PAGE_BUILD)
  string(JSON TVR_PAGE_MODE ERROR_VARIABLE TVR_PAGE_BUILD_ERROR GET ${TVR_PAGE_BUILD} mode)
endif()
# CPack puts the summary first and indents these lines; an empty line
# separates paragraphs.
string(CONCAT TVR_PACKAGE_ABOUT
  "The student's desktop app of Tavrel, an online coding-class service: sign in,\n"
  "join a course's live class or work through it at your own pace, with a\n"
  "terminal of your own computer beside the lesson and a teaching assistant.")
if(TVR_PAGE_MODE STREQUAL "local")
  string(JSON TVR_PAGE_CLOUD GET ${TVR_PAGE_BUILD} cloudOrigin)
  string(APPEND TVR_PACKAGE_ABOUT
    "\n\nThis is a local build for trying the app out: it talks to the local stand-in\n"
    "back end (local-cloud) on ${TVR_PAGE_CLOUD}, not to the Tavrel service.")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TVR_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tavrel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tavrel Student App")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${TVR_PACKAGE_ABOUT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Where the installed app finds the web process's end of pushed terminal output.
target_compile_definitions(tavrel-student PRIVATE
  TVR_INSTALLED_WEB_EXTENSIONS_DIR="${CPACK_PACKAGING_INSTALL_PREFIX}/lib/tavrel-student/web-extensions")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TVR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tavrel.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
