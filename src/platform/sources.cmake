target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResetForTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecretStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetLauncher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileTypeRegistration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChmFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebBrowser.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QtMessageService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowActivation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HiddenCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpWindow.cpp
)

pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(qarvelt_core PUBLIC PkgConfig::LIBSECRET)

# Compiled help files (.chm) are read with chmlib, which has no pkg-config file.
find_path(CHMLIB_INCLUDE_DIR chm_lib.h REQUIRED)
find_library(CHMLIB_LIBRARY chm REQUIRED)
target_include_directories(qarvelt_core PRIVATE ${CHMLIB_INCLUDE_DIR})
target_link_libraries(qarvelt_core PUBLIC ${CHMLIB_LIBRARY})

# Web pages are parsed with libxml2's HTML parser; type data packages are
# unpacked with libarchive.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(qarvelt_core PUBLIC PkgConfig::LIBXML2 PkgConfig::LIBARCHIVE)
