# The link tests run the simulated drive in-process and cross-check the
# MODBUS-RTU frames with libmodbus.
qvl_add_test_folder(comm)
if(TARGET test_comm)
  if(NOT TARGET PkgConfig::LIBMODBUS)
    pkg_check_modules(LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
  endif()
  target_link_libraries(test_comm PRIVATE qarvelt_drivesim PkgConfig::LIBMODBUS)
endif()
