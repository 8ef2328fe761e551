# The monitor reads run the real transaction against the simulated drive on
# a pseudo-terminal; the window tests press keys and the mouse through
# QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
qvl_add_test_folder(monitor Qt6::Test PTY_SUITES MonitorDrive MonitorRun MonitorTriggerRun MonitorRunFaults MonitorDisplayRun)
if(TARGET test_monitor)
  target_link_libraries(test_monitor PRIVATE qarvelt_drivesim)
endif()
