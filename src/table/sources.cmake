target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ParaTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DroppedFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParaEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectedTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transfer.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QVL_ParaTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Rep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Working.cpp
)
