# The link tests run the simulated drive in-process and cross-check the
# MODBUS-RTU frames with libmodbus.
# Pseudo-terminal suites: the exchange end to end with the simulated drive,
# libmodbus as the master of a drive on a terminal pair, and the settings
# dialog's drive detection.
# The settings window's tests type through QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
qvl_add_test_folder(comm Qt6::Test PTY_SUITES EndToEnd LibmodbusServer DriveDetection KeypadPty KeypadDirectRefused
  KeypadCloseWarning KeypadWindowPty KilledHolder KeypadFaults RSsetDialogPty TermiosPortPty TermiosPortReplug)
if(TARGET test_comm)
  if(NOT TARGET PkgConfig::LIBMODBUS)
    pkg_check_modules(LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
  endif()
  target_link_libraries(test_comm PRIVATE qarvelt_drivesim PkgConfig::LIBMODBUS)
endif()
