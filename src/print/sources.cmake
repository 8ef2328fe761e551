target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PageSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParameterReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportPainter.cpp
)
target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextReport.cpp
)
find_library(QVL_XLSXWRITER_LIB xlsxwriter REQUIRED)
target_link_libraries(qarvelt_core PUBLIC ${QVL_XLSXWRITER_LIB})
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QVL_PrintOp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_PrintMon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewParts.cpp
)
