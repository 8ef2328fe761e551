target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AulTimeUnitValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CapacityRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellNumbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Datas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdentityMatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeFeatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeXmlFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValueHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValueStore.cpp
)
