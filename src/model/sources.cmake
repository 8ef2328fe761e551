target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Datas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Language.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ParametersView.cpp
)
