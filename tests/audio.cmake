# Audio playback: the stream and the feeder's decisions natively and under
# Wine, the concurrency of fills with Play and Next!, and the real wave-out
# device end to end under Wine with a recording PulseAudio sink.
zinnetar_gtest(audio_stream_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_stream_test.cpp
  LIBS zinnetar_audio zinnetar_engine zinnetar_scripted_random)

zinnetar_gtest(audio_feeder_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_feeder_test.cpp
  LIBS zinnetar_audio zinnetar_engine zinnetar_scripted_random)

# The ThreadSanitizer build runs this one by its label.
zinnetar_gtest(audio_concurrency_tests WHOLE
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_concurrency_test.cpp
  LIBS zinnetar_audio zinnetar_engine zinnetar_scripted_random
  LABELS concurrency)

if(WIN32)
  # Plays generated sounds through the real AudioOutput; the script records
  # the sink and compares.
  add_executable(audio_play_probe ${CMAKE_CURRENT_SOURCE_DIR}/audio_play_probe.cpp)
  target_link_libraries(audio_play_probe PRIVATE zinnetar_audio_output zinnetar_random winmm)
  zinnetar_script_test(audio_device audio_device_test.py)
endif()

# The readers the device tests judge by, on made-up recordings and logs.
if(NOT WIN32)
  add_test(NAME audio_recording_readers
    COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/audio_recording_test.py)
  set_tests_properties(audio_recording_readers PROPERTIES LABELS native)
  # The sound judge's excuses and the summary every script test ends with.
  add_test(NAME sound_judge_rules
    COMMAND ${ZINNETAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/sound_judge_test.py)
  set_tests_properties(sound_judge_rules PROPERTIES LABELS native)
endif()

# The whole program on a desktop whose sound server is killed and started
# again while it runs, for PulseAudio and PipeWire.
zinnetar_script_test(audio_server_return audio_server_return_test.py)
