# The simulated drive's tests link its library and libmodbus (an independent
# MODBUS-RTU master), and run its program.
# Pseudo-terminal suites: the drive on its terminal, in-process and as the
# program (whose terminal the test programs' guard cannot see: list it here).
qvl_add_test_folder(drivesim PTY_SUITES PtyDrive LibmodbusMaster DriveProgram LivePtyDrive)
if(TARGET test_drivesim)
  if(NOT TARGET PkgConfig::LIBMODBUS)
    pkg_check_modules(LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
  endif()
  target_link_libraries(test_drivesim PRIVATE qarvelt_drivesim PkgConfig::LIBMODBUS)
  add_dependencies(test_drivesim qarvelt-drivesim)
  target_compile_definitions(test_drivesim PRIVATE QVL_DRIVESIM_PROGRAM="$<TARGET_FILE:qarvelt-drivesim>")
endif()
