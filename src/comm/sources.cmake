target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakePort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkLamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
)
