# Identification and the multi-rating/time-unit check run the real
# transaction against the simulated drive.
qvl_add_test_folder(identify)
if(TARGET test_identify)
  target_link_libraries(test_identify PRIVATE qarvelt_drivesim)
endif()
