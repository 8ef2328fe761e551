target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaintenanceAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionFields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_EnvOp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShownSetNotice.cpp
)
