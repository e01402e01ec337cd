# The save command: its dialog settings, and the real dialog and boxes driven
# under Wine and Xvfb by a script.
if(WIN32)
  zinnetar_gtest(save_dialog_record_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/save_dialog_record_test.cpp
    LIBS zinnetar_save zinnetar_random)

  # The stand-in for the program around the save command, and a second
  # program that holds a file open.
  add_executable(save_probe ${CMAKE_CURRENT_SOURCE_DIR}/save_probe.cpp)
  target_link_libraries(save_probe PRIVATE zinnetar_save zinnetar_random)
  add_executable(save_holder ${CMAKE_CURRENT_SOURCE_DIR}/save_holder.cpp)
  # wmain, for wide-character paths on the command line.
  target_link_options(save_probe PRIVATE -municode)
  target_link_options(save_holder PRIVATE -municode)

  zinnetar_script_test(save.dialog save_dialog_test.py)
endif()
