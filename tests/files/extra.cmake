# The type package tests install the packages the build makes from data/dat
# into <program folder>/packages.
qvl_add_test_folder(files)
if(TARGET test_files)
  add_dependencies(test_files qarvelt_type_packages)
endif()
