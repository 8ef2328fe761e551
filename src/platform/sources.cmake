target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResetForTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecretStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileTypeRegistration.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QtMessageService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowActivation.cpp
)

pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(qarvelt_core PUBLIC PkgConfig::LIBSECRET)
