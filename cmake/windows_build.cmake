# How the Windows program is built: with MinGW-w64's GCC (the cross build
# from Linux, or MSYS2 on Windows), which takes GNU options. Visual Studio's
# compiler is refused at once: no build with it has ever been made or run.
if(MSVC)
  message(FATAL_ERROR "Zinnetar builds for Windows with MinGW-w64's GCC, not with Visual Studio's compiler")
endif()

# The version resource reads the project's version from a header made here.
set(ZINNETAR_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/resources/version.h.in ${ZINNETAR_GENERATED}/zinnetar_version.h @ONLY)

# Doubles must really be 64-bit doubles, not x87 extended precision, so
# that a seed gives the same sound here as in the native build.
add_compile_options(-msse2 -mfpmath=sse)
# No MinGW runtime DLL: the program runs from its single .exe.
add_link_options(-static)
# Release programs go out without their symbols (the release archive
# strips any build's); RelWithDebInfo keeps them for debugging.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
# One commit gives one program, byte for byte, whenever and wherever it is
# built. The linker would write the time of the link into the file header
# (and so into its checksum); this leaves 0 there, which Windows ignores.
add_link_options(-Wl,--no-insert-timestamp)
# __FILE__ and the debug information name the sources and the build folder
# relative to their tops, so no folder of the machine that built it ends up
# in a program.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

# The skins resources/skin.rc names, which CMake does not see in it: a
# program that carries skin.rc is built again when one of them changes.
set(ZINNETAR_SKIN_FILES ${CMAKE_SOURCE_DIR}/resources/skin.bmp ${CMAKE_SOURCE_DIR}/resources/skin-200.png
  ${CMAKE_SOURCE_DIR}/resources/skin-300.png)

# zinnetar_windows_program(TARGET): a windowed program that starts at
# wWinMain and carries the resources of resources/zinnetar.rc.
function(zinnetar_windows_program target)
  target_link_options(${target} PRIVATE -municode)
  target_include_directories(${target} PRIVATE ${ZINNETAR_GENERATED})
  # CMake does not see the files that the resource script names.
  file(GLOB resource_inputs ${CMAKE_SOURCE_DIR}/resources/*.bmp ${CMAKE_SOURCE_DIR}/resources/*.png
    ${CMAKE_SOURCE_DIR}/resources/*.ico ${CMAKE_SOURCE_DIR}/resources/*.rc ${CMAKE_SOURCE_DIR}/resources/*.h
    ${CMAKE_SOURCE_DIR}/resources/*.manifest)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/zinnetar.rc PROPERTIES
    OBJECT_DEPENDS "${resource_inputs};${ZINNETAR_GENERATED}/zinnetar_version.h")
endfunction()
