# Installation where the Filesystem Hierarchy Standard puts a game's files, and a Debian package of
# it (`bash tools/package.sh`): bin/salvo and its window and sound module, its menu entry, icons, AppStream data and manual page.
include(GNUInstallDirs)

# The version and the package's maintainer are the changelog's latest entry's.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog latest LIMIT_COUNT 1)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog signed REGEX "^ -- " LIMIT_COUNT 1)
if(NOT latest MATCHES "^salvo \\(([0-9][0-9A-Za-z.+~]*)\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry \"salvo (VERSION) ...\"")
endif()
set(SALVO_VERSION ${CMAKE_MATCH_1})
if(NOT signed MATCHES "^ -- ([^<]+<[^>]+>)  ")
  message(FATAL_ERROR "packaging/changelog's latest entry has no \" -- NAME <ADDRESS>  DATE\" line")
endif()
set(SALVO_PACKAGE_MAINTAINER "${CMAKE_MATCH_1}")
option(SALVO_BUNDLE_FONT "Install a copy of DejaVu Sans in share/salvo/fonts (for systems without the font's package)" OFF)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(made ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS salvo RUNTIME DESTINATION ${SALVO_INSTALL_BINDIR})
if(TARGET salvo_sdl_module)
  install(TARGETS salvo_sdl_module LIBRARY DESTINATION ${SALVO_INSTALL_MODULEDIR})
endif()
# The game's id, after its own domain; the menu entry is named after it, as AppStream asks.
set(SALVO_APP_ID org.salvogame.salvo)
# What the game is, in one text for the package, the AppStream data and the manual page.
file(READ ${packaging}/description.txt SALVO_DESCRIPTION)
string(STRIP "${SALVO_DESCRIPTION}" SALVO_DESCRIPTION)
string(REPLACE "&" "&amp;" description_xml "${SALVO_DESCRIPTION}")
string(REPLACE "<" "&lt;" description_xml "${description_xml}")
string(REPLACE ">" "&gt;" description_xml "${description_xml}")
string(REGEX REPLACE "\n\n+" "\n    </p>\n    <p>\n      " description_xml "${description_xml}")
string(REGEX REPLACE "\n([^ ])" "\n      \\1" description_xml "${description_xml}")
set(DESCRIPTION "    <p>\n      ${description_xml}\n    </p>")
configure_file(${packaging}/${SALVO_APP_ID}.metainfo.xml.in ${made}/${SALVO_APP_ID}.metainfo.xml @ONLY)

install(FILES ${packaging}/${SALVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${made}/${SALVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon, drawn from the game's own pictures at the sizes desktops and software centres use.
add_executable(salvo_icon ${packaging}/make_icon.cpp)
target_link_libraries(salvo_icon PRIVATE salvo_game SDL2::SDL2 SDL2_image::SDL2_image)
set(icons)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${made}/icons/${size}x${size}/salvo.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${made}/icons/${size}x${size}
    COMMAND salvo_icon ${png} ${size}
    DEPENDS salvo_icon VERBATIM)
  list(APPEND icons ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(salvo_icons ALL DEPENDS ${icons})

# The manual page: the game's --help with the sections of salvo.h2m (play, keys, files, exit statuses)
# and the description.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  add_custom_command(OUTPUT ${made}/salvo.6.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DSALVO=$<TARGET_FILE:salvo> -DSECTIONS=${packaging}/salvo.h2m
            -DDESCRIPTION=${packaging}/description.txt -DVERSION=${SALVO_VERSION} -DOUTPUT=${made}/salvo.6
            -P ${packaging}/manpage.cmake
    COMMAND gzip -9nf ${made}/salvo.6
    DEPENDS salvo ${packaging}/salvo.h2m ${packaging}/description.txt ${packaging}/manpage.cmake VERBATIM)
  add_custom_target(salvo_manpage ALL DEPENDS ${made}/salvo.6.gz)
  install(FILES ${made}/salvo.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(STATUS "help2man not found: no manual page is made (tools/package.sh installs it)")
endif()

add_custom_command(OUTPUT ${made}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${made}
  COMMAND gzip -9nc ${packaging}/changelog > ${made}/changelog.gz
  DEPENDS ${packaging}/changelog)
add_custom_target(salvo_changelog ALL DEPENDS ${made}/changelog.gz)
install(FILES ${packaging}/copyright ${made}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(SALVO_BUNDLE_FONT)
  foreach(face DejaVuSans DejaVuSans-Bold)
    find_file(SALVO_FONT_${face} ${face}.ttf PATHS /usr/share/fonts PATH_SUFFIXES truetype/dejavu dejavu TTF
      NO_DEFAULT_PATH REQUIRED)
    install(FILES ${SALVO_FONT_${face}} DESTINATION ${CMAKE_INSTALL_DATADIR}/salvo/fonts)
  endforeach()
endif()

# The Debian package: Debian's own runtime packages of the libraries (found by dpkg-shlibdeps) and the font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME salvo)
set(CPACK_PACKAGE_VERSION ${SALVO_VERSION})
set(CPACK_PACKAGE_CONTACT "${SALVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ball-launcher game with a board of numbered blocks")
set(CPACK_PACKAGE_DESCRIPTION "${SALVO_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded only when the game goes online, so the libraries it links name it not.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libcurl4")
# Web pages (the rating prompt, a skin's store page) open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
