target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkLamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
)
target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StartupSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Keypad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveAnswers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferGuard.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QVL_COM.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_LKV.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_SearchDrv.cpp
)
