# The skins (after display.cmake, whose display_skin the test carries as
# the program does): every scale drawn from a larger one, everywhere; and under Wine
# the larger skins as the program reads them (WIC) against PIL's reading of
# the same files, written at build time (tests/skin_file_pixels.py) as a
# table of row digests, so that the Windows build's test needs no file.
zinnetar_gtest(skin_resample_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/skin_resample_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/skin_damage.cpp
  LIBS zinnetar_shell_logic)

if(WIN32)
  set(skin_file_pixels ${CMAKE_CURRENT_BINARY_DIR}/skin_file_pixels.cpp)
  add_custom_command(OUTPUT ${skin_file_pixels}
    COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/skin_file_pixels.py ${skin_file_pixels}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/skin_file_pixels.py ${CMAKE_CURRENT_SOURCE_DIR}/facts.py ${ZINNETAR_SKIN_FILES}
    COMMENT "Reading the larger skins with PIL for the skin file test")
  zinnetar_gtest(skin_file_tests WINDOWS_ONLY DISPLAY
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/skin_file_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/skin_damage.cpp
      ${skin_file_pixels} ${display_skin}
    LIBS zinnetar_display)
endif()
