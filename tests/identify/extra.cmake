# Identification and the multi-rating/time-unit check run the real
# transaction against the simulated drive.
# Pseudo-terminal suites: the checks that read the simulated drive.
qvl_add_test_folder(identify PTY_SUITES AulCheck AulDialog DriveIdentify DriveCheck)
if(TARGET test_identify)
  target_link_libraries(test_identify PRIVATE qarvelt_drivesim)
endif()
