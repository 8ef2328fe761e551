target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DriveTypeSwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeypadFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParaFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParaOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PclFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PcTools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveTargets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WriterUnitFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypePackages.cpp
)
