target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RatedValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorTimeBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InverterInfo.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Mon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InverterInfoReports.cpp
)
# The level-trigger and continuous runs.
target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RunSampleSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriggerSampling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContinuousRecording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorSampleReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorDriveCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorRuns.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MonitorTriggerControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorRunWindow.cpp
)
# Monitor files, their exports and the free memo.
find_package(JPEG REQUIRED)
target_link_libraries(qarvelt_core PUBLIC JPEG::JPEG)
target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MonitorFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorExport.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MonitorFileCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_FreeMemo.cpp
)
