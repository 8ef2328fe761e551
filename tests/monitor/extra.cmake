# The monitor reads run the real transaction against the simulated drive on
# a pseudo-terminal.
qvl_add_test_folder(monitor PTY_SUITES MonitorDrive MonitorRun MonitorTriggerRun MonitorRunFaults)
if(TARGET test_monitor)
  target_link_libraries(test_monitor PRIVATE qarvelt_drivesim)
endif()
