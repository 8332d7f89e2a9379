# The interactive editor: freeglut windows, immediate-mode OpenGL, and a control
# panel drawn with Dear ImGui. Included from the top-level CMakeLists.txt.

find_package(PkgConfig REQUIRED)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)   # brings -lstb with it
find_package(GLUT REQUIRED)
find_package(OpenGL REQUIRED)

option(TWEENLY_WIDGET_MAP
  "Make the editor print where each control panel widget sits (for driving it in tests)" OFF)

# The panel layer's rules and the editor's input rules: plain code, no GL, GLUT or
# ImGui, so its tests run without a display.
add_library(tweenly_editor STATIC
  app/panel.cpp
  app/panel_input.cpp
  app/control_panel.cpp
  app/render_command.cpp
  app/scene_buttons.cpp
  editor/edit_input.cpp)
target_link_libraries(tweenly_editor PUBLIC tweenly_core)

# The window shell around it: start-up, the GLUT callbacks, the drawing of the
# three windows.
set(TWEENLY_SHELL_SOURCES
  ${CMAKE_SOURCE_DIR}/app/main.cpp
  ${CMAKE_SOURCE_DIR}/app/interactive.cpp
  ${CMAKE_SOURCE_DIR}/app/panel_imgui.cpp
  ${CMAKE_SOURCE_DIR}/app/render_window_view.cpp
  ${CMAKE_SOURCE_DIR}/editor/edit_screen_view.cpp)

function(tweenly_add_editor_program target)
  add_executable(${target} ${TWEENLY_SHELL_SOURCES})
  target_link_libraries(${target} PRIVATE
    tweenly_editor PkgConfig::IMGUI GLUT::GLUT OpenGL::GL OpenGL::GLU)
endfunction()

tweenly_add_editor_program(tweenly)
if(TWEENLY_WIDGET_MAP)
  target_compile_definitions(tweenly PRIVATE TWEENLY_WIDGET_MAP)
endif()
