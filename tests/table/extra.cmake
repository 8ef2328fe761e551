# The whole-table transfers run the real transaction against the simulated
# drive on a pseudo-terminal.
# Pseudo-terminal suites: import, export and the comparison with the drive;
# the selected import and export of the table.
qvl_add_test_folder(table PTY_SUITES TransferDrive SelectedTransferEdit TransferFaults LateAnswersOnALine
  SelectedTransferFaults TransferLinkLoss TransferLinkLossQuestion)
if(TARGET test_table)
  target_link_libraries(test_table PRIVATE qarvelt_drivesim)
endif()
