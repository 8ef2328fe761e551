# The window tests press keys through QtTest; the start test runs the real
# program, so it is built first. The drive search runs against the simulated
# drive.
find_package(Qt6 REQUIRED COMPONENTS Test)
# Pseudo-terminal suites: the first activation and the drive search talk to
# the simulated drive.
qvl_add_test_folder(app Qt6::Test PTY_SUITES FirstActivation StartupSearch WholeTableCommands InverterInfoCommand WindowLayout
  TransferMessages TableRules CloseDuringDriveWork RulePaths TableAtTheKeys
  SettingWrites RefusedUnderTheNewSetting PrintFollowsTable)
if(TARGET test_app)
  target_link_libraries(test_app PRIVATE qarvelt_drivesim)
endif()
if(TARGET test_app AND TARGET qarvelt)
  add_dependencies(test_app qarvelt)
endif()
# The safety plug-in tests load plug-ins built here.
if(TARGET test_app)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../plugin ${CMAKE_CURRENT_BINARY_DIR}/plugin)
  add_dependencies(test_app qvl_test_safety qvl_test_noentry)
  target_compile_definitions(test_app PRIVATE QVL_TEST_PLUGIN="$<TARGET_FILE:qvl_test_safety>"
                                              QVL_TEST_PLUGIN_NO_ENTRY="$<TARGET_FILE:qvl_test_noentry>")
endif()
