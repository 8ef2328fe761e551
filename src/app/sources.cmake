target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppState.cpp
)
target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileTypeRegistration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_EnvOp.cpp
)
target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SharedActions.cpp
)
