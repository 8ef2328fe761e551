target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AulTimeUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellNumbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Datas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveIdentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeXmlFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValueHelpers.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ParametersView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_AUL.cpp
)
