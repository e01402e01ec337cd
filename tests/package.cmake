# The release archive: made by the package target's own command, unpacked,
# its contents checked and its program run once under Wine.
zinnetar_script_test(release_archive release_archive_test.py ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR})
