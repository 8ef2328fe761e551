target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ParaFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PclFile.cpp
)
