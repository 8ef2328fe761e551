target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProgramOptionEffects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupChoice.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ParametersView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_EnvOpDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Top.cpp
)
