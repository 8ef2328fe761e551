# The window tests press keys through QtTest; the start test runs the real
# program, so it is built first.
find_package(Qt6 REQUIRED COMPONENTS Test)
qvl_add_test_folder(app Qt6::Test)
if(TARGET test_app AND TARGET qarvelt)
  add_dependencies(test_app qarvelt)
endif()
