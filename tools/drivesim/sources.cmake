# The simulated drive: a library that tests start in-process, and the program.
add_library(qarvelt_drivesim STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrivePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveProfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedDrive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeTable.cpp
)
target_include_directories(qarvelt_drivesim PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qarvelt_drivesim PUBLIC Qt6::Core)
set_target_properties(qarvelt_drivesim PROPERTIES AUTOMOC OFF)

add_executable(qarvelt-drivesim ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
# The program's ini rules for --program-ini (the drive's own parsing stays
# apart from the program's link code).
target_link_libraries(qarvelt-drivesim PRIVATE qarvelt_drivesim qarvelt_core)
set_target_properties(qarvelt-drivesim PROPERTIES AUTOMOC OFF)
