target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AulTimeUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveIdentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingRows.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QVL_AUL.cpp
)
