# The larger skins: their zlib streams, their PNG files and the scales drawn
# from them, everywhere. The streams and files, with what each decodes to,
# are written at build time (tests/skin_fixtures.py, Python's zlib and PIL)
# as a source of tables, so that the Windows build's tests need no file.
set(skin_fixtures ${CMAKE_CURRENT_BINARY_DIR}/skin_fixtures.cpp)
add_custom_command(OUTPUT ${skin_fixtures}
  COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/skin_fixtures.py ${skin_fixtures}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/skin_fixtures.py
  COMMENT "Writing the skin decoding tests' streams and PNG files")

zinnetar_gtest(skin_image_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/skin_inflate_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/skin_png_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/skin_resample_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/skin_damage.cpp ${skin_fixtures}
  LIBS zinnetar_shell_logic)
