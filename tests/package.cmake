# The release archive: made by the release command's presets in a build of
# its own (a Release build of the program alone, tests off), unpacked, its
# contents checked and its program run once under Wine.
zinnetar_script_test(release_archive release_archive_test.py ${CMAKE_COMMAND})
