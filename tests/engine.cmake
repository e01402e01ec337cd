# The sample engine.
add_library(zinnetar_scripted_random OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/scripted_random.cpp)

zinnetar_gtest(sample_generator_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sample_generator_test.cpp
  LIBS zinnetar_engine zinnetar_scripted_random)

zinnetar_gtest(random_source_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/random_source_test.cpp
  LIBS zinnetar_engine zinnetar_random)

zinnetar_gtest(wav_exporter_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wav_exporter_test.cpp
  LIBS zinnetar_engine zinnetar_random)

# A file written by the real engine, read back by independent readers.
if(NOT WIN32)
  add_executable(wav_fixture ${CMAKE_CURRENT_SOURCE_DIR}/wav_fixture.cpp)
  target_link_libraries(wav_fixture PRIVATE zinnetar_engine zinnetar_random)
  add_test(NAME wav_independent_readers
    COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/wav_readers_test.py $<TARGET_FILE:wav_fixture>)
  set_tests_properties(wav_independent_readers PROPERTIES LABELS native)
endif()

# The skins fit the window outline at their scales, their buttons sit in
# their zones, and they are what tools/make_skin.py paints.
if(NOT WIN32)
  add_test(NAME skin_fits_the_window
    COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/skin_check.py)
  set_tests_properties(skin_fits_the_window PROPERTIES LABELS native)

  # The committed icon is what tools/make_icon.py draws, so a change to the
  # skin's look or to the drawing shows up here until the icon is redrawn.
  add_test(NAME icon_is_the_drawn_one
    COMMAND sh -c "\"$1\" \"$2\" \"$3\" >/dev/null && cmp \"$3\" \"$4\""
      icon_check ${ZINNETAR_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_icon.py
      ${CMAKE_CURRENT_BINARY_DIR}/drawn_icon.ico ${CMAKE_SOURCE_DIR}/resources/zinnetar.ico)
  set_tests_properties(icon_is_the_drawn_one PROPERTIES LABELS native)
endif()
