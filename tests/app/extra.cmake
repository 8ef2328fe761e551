# The window tests press keys through QtTest; the start test runs the real
# program, so it is built first. The drive search runs against the simulated
# drive.
find_package(Qt6 REQUIRED COMPONENTS Test)
# Pseudo-terminal suites: the first activation and the drive search talk to
# the simulated drive.
qvl_add_test_folder(app Qt6::Test PTY_SUITES FirstActivation StartupSearch WholeTableCommands)
if(TARGET test_app)
  target_link_libraries(test_app PRIVATE qarvelt_drivesim)
endif()
if(TARGET test_app AND TARGET qarvelt)
  add_dependencies(test_app qarvelt)
endif()
