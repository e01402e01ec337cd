# How the Windows program is built with each compiler family: GCC and Clang
# as MinGW-w64 (the cross build from Linux, or MSYS2 on Windows) take GNU
# options, Visual Studio's cl (and clang-cl) their own equivalents.

if(MSVC)
  set(ZINNETAR_GNU_LIKE OFF)
else()
  set(ZINNETAR_GNU_LIKE ON)
endif()

# The version resource reads the project's version from a header made here.
set(ZINNETAR_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/resources/version.h.in ${ZINNETAR_GENERATED}/zinnetar_version.h @ONLY)

if(ZINNETAR_GNU_LIKE)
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
else()
  # The sources are UTF-8, and so are the wide string literals they hold.
  add_compile_options(/utf-8)
  # The C runtime linked in, so no Visual C++ runtime needs installing.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  # 32-bit x86 only: the same doubles as GCC's -mfpmath=sse (x64 always has them).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_CXX_COMPILER_ARCHITECTURE_ID STREQUAL "X86")
    add_compile_options(/arch:SSE2)
  endif()
endif()

# zinnetar_windows_program(TARGET): a windowed program that starts at
# wWinMain and carries the resources of resources/zinnetar.rc.
function(zinnetar_windows_program target)
  if(ZINNETAR_GNU_LIKE)
    target_link_options(${target} PRIVATE -municode)
  else()
    target_link_options(${target} PRIVATE /ENTRY:wWinMainCRTStartup)
  endif()
  target_include_directories(${target} PRIVATE ${ZINNETAR_GENERATED})
  # CMake does not see the files that the resource script names.
  file(GLOB resource_inputs ${CMAKE_SOURCE_DIR}/resources/*.bmp ${CMAKE_SOURCE_DIR}/resources/*.ico
    ${CMAKE_SOURCE_DIR}/resources/*.rc ${CMAKE_SOURCE_DIR}/resources/*.h ${CMAKE_SOURCE_DIR}/resources/*.manifest)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/zinnetar.rc PROPERTIES
    OBJECT_DEPENDS "${resource_inputs};${ZINNETAR_GENERATED}/zinnetar_version.h")
endfunction()
