# The window shell: the pure decisions everywhere, the window itself and the
# whole program under Wine.
zinnetar_gtest(shell_logic_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_logic_test.cpp
  LIBS zinnetar_shell_logic)

# Windows need a display to exist at all. With the program's icon, which
# the window is given from its own module, and its skins (display.cmake's
# display_skin), for its display; with the display test's bitmap refusals.
zinnetar_gtest(shell_window_tests WINDOWS_ONLY DISPLAY LIMIT 300 TEST shell_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_window_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/shell_window_icon.rc
    ${display_skin} ${CMAKE_CURRENT_SOURCE_DIR}/display_gdi_watch.cpp
  LIBS zinnetar_window zinnetar_engine zinnetar_random oleacc ole32 oleaut32 uuid)

# The window's UI Automation providers, called in its own process with the
# program's calls into UI Automation recorded; its own process, as it ends
# the window.
zinnetar_gtest(shell_automation_tests WINDOWS_ONLY DISPLAY LIMIT 300 TEST shell_automation
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_automation_test.cpp
  LIBS zinnetar_window zinnetar_engine zinnetar_random oleacc)

# What Windows 7 lacks, judged on made-up import tables; the program's own
# imports are checked against it by shell_resources below.
if(NOT WIN32)
  add_test(NAME windows7_imports_rule COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows7_test.py)
  set_tests_properties(windows7_imports_rule PROPERTIES LABELS native)
endif()

zinnetar_gtest(accessible_faces_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/accessible_faces_test.cpp
  LIBS zinnetar_shell_logic)

if(WIN32)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/shell_window_icon.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/zinnetar.ico)

  # Looks at the running program from outside, and stands behind it.
  add_executable(shell_probe ${CMAKE_CURRENT_SOURCE_DIR}/shell_probe.cpp)
  target_link_libraries(shell_probe PRIVATE gdi32 user32)
  target_link_options(shell_probe PRIVATE -municode)

  # Reads the clipboard from a process of its own, as an audio editor would.
  add_executable(clipboard_probe ${CMAKE_CURRENT_SOURCE_DIR}/clipboard_probe.cpp)
  target_link_libraries(clipboard_probe PRIVATE user32)
  target_link_options(clipboard_probe PRIVATE -municode)

  # Reads the running program as a screen reader does, from a process of its own.
  add_executable(accessible_reader ${CMAKE_CURRENT_SOURCE_DIR}/accessible_reader.cpp)
  target_link_libraries(accessible_reader PRIVATE zinnetar_system_library oleacc ole32 oleaut32 uuid user32)
  target_link_options(accessible_reader PRIVATE -municode)

  # The program as a screen reader sees it, judged against what its window does.
  zinnetar_script_test(shell_accessible shell_accessible_test.py)

  # Libraries planted under the names of Windows' own beside the program and
  # where it is started from, which only leave a mark where they are loaded:
  # one that exports nothing, and two that hand every call on to the
  # system's own: version.dll, which Wine's own user32 imports, and msimg32.dll,
  # which Wine's themes load late.
  add_library(planted_library SHARED ${CMAKE_CURRENT_SOURCE_DIR}/planted_library.cpp)
  set_target_properties(planted_library PROPERTIES PREFIX "")
  foreach(name version msimg32)
    add_library(planted_${name} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/planted_library.cpp
                ${CMAKE_CURRENT_SOURCE_DIR}/planted_${name}.def)
    set_target_properties(planted_${name} PROPERTIES PREFIX "")
  endforeach()
  # The one loader of system libraries, and the narrowed search against a
  # planted library found by its own name.
  zinnetar_gtest(system_library_tests WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/system_library_test.cpp
    LIBS zinnetar_system_library)
  add_dependencies(system_library_tests planted_library)
  # The whole program with them, every part of it used once.
  zinnetar_script_test(shell_system_libraries shell_system_libraries_test.py)

  # What a Windows user's system reads from the executable besides the skin.
  zinnetar_script_test(shell_resources shell_resources_check.py $<TARGET_FILE:zinnetar>)
  # The real program, driven from outside as a user would.
  zinnetar_script_test(shell_end_to_end shell_end_to_end.py)
  # Its keys, Back, the clipboard and its icon, the same way.
  zinnetar_script_test(shell_keys shell_keys_test.py)
  # Minimised, restored and closed by the window manager and the system menu.
  zinnetar_script_test(shell_window_manager shell_window_manager_test.py)
  # At every display scale, and told of new ones, the same way.
  zinnetar_script_test(shell_scale shell_scale_test.py)
  # Ten minutes of use; run last, on its own.
  zinnetar_script_test(shell_soak shell_soak.py)
  set_tests_properties(shell_soak PROPERTIES LABELS "wine;script;soak" TIMEOUT 1200)
endif()

# The DPI the run command gives Wine from the desktop's scale, judged on
# made-up desktops; and the rig's prefix copies, which start at Wine's
# default DPI whatever the run command set in the template.
if(NOT WIN32)
  add_test(NAME desktop_dpi_choice_rule COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/desktop_dpi_choice_test.py)
  set_tests_properties(desktop_dpi_choice_rule PROPERTIES LABELS native)
  add_test(NAME rig_prefix_at_default_dpi COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/rig_prefix_dpi_test.py)
  set_tests_properties(rig_prefix_at_default_dpi PROPERTIES LABELS native)
endif()
# The run command's step that gives the prefix the desktop's scale, on the
# rig's own display and prefix, and the program started after it.
zinnetar_script_test(run_display_scale run_display_scale_test.py)

# The television at every display scale: model pixels on the screen, the
# outline and the faces inside it, presses and the trace's place.
zinnetar_gtest(display_scale_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_scale_test.cpp
  LIBS zinnetar_shell_logic zinnetar_engine zinnetar_random)
