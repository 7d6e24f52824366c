# What `cmake --install` puts where on Windows: the same bin/ and share/taolinshe/client.ini
# as on Linux (cmake/Install.cmake), with Qt's DLLs beside the client as Windows programs
# ship them, each one replaceable (docs/windows.md):
#   bin/taolin.exe, taolin-db.exe, taolin-pkg.exe   curl, zlib and the C++ runtime inside
#   bin/Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll
#   bin/platforms/qwindows.dll                      the platform plugin
#   bin/imageformats/qjpeg.dll                      the console's picture is a JPEG
#   share/taolinshe/client.ini                      the default settings, as the build wrote them
# Qt's Chinese texts are inside taolin.exe (src/platform/CMakeLists.txt). Qt looks for
# its plugins in the program's folder, so no qt.conf is needed. The look is
# Fusion, which is part of Qt6Widgets.dll: no style plugin ships.
include(GNUInstallDirs)

install(TARGETS taolin taolin-db taolin-pkg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets DESTINATION ${CMAKE_INSTALL_BINDIR})
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
        LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QJpegPlugin
        LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/imageformats RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}/imageformats)
install(FILES "${TAOLIN_CLIENT_SETTINGS_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/taolinshe)
