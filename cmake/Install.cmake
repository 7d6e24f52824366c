# What `cmake --install` puts where, and the Debian package CPack makes of it
# (docs/install.md). The layout is the usual one under the prefix:
#   bin/                                   taolin, taolin-db, taolin-pkg
#   share/applications/taolinshe.desktop   the menu entry
#   share/icons/hicolor/*/apps/            the icon, PNG at 48/64/128/256 px and SVG
#   share/taolinshe/client.ini             the default settings, as the build wrote them
#   share/doc/taolinshe/                   README, docs, copyright, Debian changelog
#   share/man/man1/                        a manual page for each program
# An installed client finds share/taolinshe/client.ini from its own bin/ folder, so the
# tree works wherever it is put (src/app/RunFolder.h).
include(GNUInstallDirs)

set(TAOLIN_PACKAGE_MAINTAINER "TaoLinShe client team <client@taolinshe.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# The package is taolinshe, so its documents are too (the project is named taolin).
set(TAOLIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/taolinshe)

set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dir_mode})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${dir_mode})

install(TARGETS taolin taolin-db taolin-pkg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/taolinshe.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128 256)
  install(FILES packaging/icons/taolinshe-${size}.png RENAME taolinshe.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES packaging/icons/taolinshe.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Readable by every member of the machine: an installed file belongs to root, and a copy
# only root could read would leave every member's client without its settings.
install(FILES "${TAOLIN_CLIENT_SETTINGS_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/taolinshe
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_PACKAGE_NAME taolinshe)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAOLIN_PACKAGE_MAINTAINER}")
# The Debian changelog and the manual pages, compressed as Debian wants them (-n: no name
# or time inside).
configure_file(packaging/changelog.in "${CMAKE_BINARY_DIR}/packaging/changelog.Debian" @ONLY)
execute_process(COMMAND gzip -9nf "${CMAKE_BINARY_DIR}/packaging/changelog.Debian" COMMAND_ERROR_IS_FATAL ANY)
foreach(program taolin taolin-db taolin-pkg)
  configure_file(packaging/man/${program}.1 "${CMAKE_BINARY_DIR}/packaging/${program}.1" COPYONLY)
  execute_process(COMMAND gzip -9nf "${CMAKE_BINARY_DIR}/packaging/${program}.1" COMMAND_ERROR_IS_FATAL ANY)
  install(FILES "${CMAKE_BINARY_DIR}/packaging/${program}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md packaging/copyright "${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz"
        DESTINATION ${TAOLIN_DOC_DIR})
file(GLOB doc_files docs/*.md docs/*.png)
install(FILES ${doc_files} DESTINATION ${TAOLIN_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "陶林社 (TaoLinShe)")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the TaoLinShe membership organisation")
# The summary is the first line of the package's description; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION "The client of 陶林社 (TaoLinShe) fetches the member database from the
organisation's web server, signs the member in and offers the windows of the
organisation's work: members and data sheets, announcements, the internal
file library and feedback. Includes taolin-db and taolin-pkg, the tools for
its database files and packages.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries: the fonts of the windows' look and Qt's own Chinese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
