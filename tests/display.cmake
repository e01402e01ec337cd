# The waveform display: its trace arithmetic everywhere, its drawing on real
# windows under Wine and Xvfb.
zinnetar_gtest(display_trace_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_trace_test.cpp
  LIBS zinnetar_shell_logic zinnetar_engine zinnetar_scripted_random)

if(WIN32)
  # The display test programs carry the skins as resources 101 to 103, as the program does.
  set(display_skin ${CMAKE_SOURCE_DIR}/resources/skin.rc)
  # CMake does not see the pictures named inside the script; without this a
  # new skin would leave the test programs with the old one.
  set_source_files_properties(${display_skin} PROPERTIES OBJECT_DEPENDS "${ZINNETAR_SKIN_FILES}")
  set(display_window ${CMAKE_CURRENT_SOURCE_DIR}/display_test_window.cpp)

  # The frames, and apart from them the long run that counts the drawing
  # resources (the same program, run once more below).
  zinnetar_gtest(display_frame_tests DISPLAY LIMIT 840 TEST display.frames
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_frame_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/display_gdi_watch.cpp
      ${display_window} ${display_skin}
    LIBS zinnetar_display zinnetar_scripted_random
    ARGS --gtest_filter=-Exhaustion.*)

  # The same display in a program without the skin resource.
  zinnetar_gtest(display_no_skin_tests DISPLAY LIMIT 120 TEST display.no_skin
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_no_skin_test.cpp ${display_window}
    LIBS zinnetar_display zinnetar_scripted_random)

  # Where the DPI comes from, rung by rung, and the dialogs' DPI context.
  zinnetar_gtest(display_dpi_tests WINDOWS_ONLY DISPLAY LIMIT 120
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_dpi_test.cpp
    LIBS zinnetar_display)

  # Shows the display in a window, repainting every 50 ms, for a person or a screenshot.
  add_executable(display_show WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/display_show.cpp ${display_window} ${display_skin})
  target_link_libraries(display_show PRIVATE zinnetar_display zinnetar_random)

  zinnetar_script_test(display.exhaustion wine_run.py --display --limit 840 display_frame_tests.exe
    --gtest_filter=Exhaustion.*)
  zinnetar_script_test(display.screenshot display_screenshot_test.py)
endif()
