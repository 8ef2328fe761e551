target_sources(qarvelt_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AboutInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemberLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramOptionEffects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartWithFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupChoice.cpp
)
target_sources(qarvelt_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DroppedFileOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileCompare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InverterInfoCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParametersView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PcToolMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_EnvOpDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Top.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_SU.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_TypeMaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QVL_Ver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafetyPlugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartWithFileMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolIcons.cpp
)

# The tool buttons' own pictures, as ":/icons/<name>.svg". Drawing them needs
# Qt's SVG plugins at run time (libqt6svg6), not a link to Qt6::Svg.
file(GLOB qvl_tool_pictures CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
qt_add_resources(qarvelt_ui qarvelt_tool_pictures
  PREFIX /icons
  BASE ${CMAKE_CURRENT_LIST_DIR}/icons
  FILES ${qvl_tool_pictures})

# The program's own icon, as ":/program/qarvelt.svg".
qt_add_resources(qarvelt_ui qarvelt_program_icon
  PREFIX /program
  BASE ${CMAKE_CURRENT_LIST_DIR}/program
  FILES ${CMAKE_CURRENT_LIST_DIR}/program/qarvelt.svg)
