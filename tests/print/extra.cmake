# The print windows' zoom boxes are typed into through QtTest's key events.
find_package(Qt6 REQUIRED COMPONENTS Test)
qvl_add_test_folder(print Qt6::Test)
