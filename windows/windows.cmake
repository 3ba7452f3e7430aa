# The Windows build (mingw-w64, windows/toolchain.cmake): the build-time tools run natively from a
# sub-build of this tree in build-windows/native, the libraries come from tools/install-windows.sh
# (build-windows/deps), everything is linked statically, and the target `zip` makes the zip.
include(${CMAKE_SOURCE_DIR}/cmake/cross.cmake)
zephyra_cross_libraries(${ZEPHYRA_WINDOWS_DEPS} tools/install-windows.sh
                        libSDL2.a libpng16.a libz.a libenet.a libsodium.a)
# Winsock's and windows.h's macros kept out of the game's names (min, max and the rest).
# The programs of the zip without their symbols.
add_link_options($<$<CONFIG:Release>:-s>)
# gmtime_r and the other _r functions of mingw's C library, and M_PI (as glibc gives them).
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS=200112L _USE_MATH_DEFINES)

# --- the tools, natively ---------------------------------------------------------------------
zephyra_native_tools(ARGS -DZEPHYRA_BENCH=OFF OUTPUTS generated/window_icon.inc TARGETS zephyra-headless)

# --- the programs' icon in Explorer: the game's icon drawn at four sizes into one .ico ------------
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
enable_language(RC)
set(ZEPHYRA_ICO ${CMAKE_BINARY_DIR}/generated/zephyra.ico)
add_custom_command(
  OUTPUT ${ZEPHYRA_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${RSVG_CONVERT} -w 256 -h 256 -o ${CMAKE_BINARY_DIR}/generated/icon256.png ${CMAKE_SOURCE_DIR}/data/icons/zephyra.svg
  COMMAND ${IMAGEMAGICK_CONVERT} ${CMAKE_BINARY_DIR}/generated/icon256.png -define icon:auto-resize=256,48,32,16 ${ZEPHYRA_ICO}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/icons/zephyra.svg
  COMMENT "Drawing the programs' icon")
file(WRITE ${CMAKE_BINARY_DIR}/generated/icon.rc "1 ICON \"${ZEPHYRA_ICO}\"\n")
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/icon.rc PROPERTIES OBJECT_DEPENDS ${ZEPHYRA_ICO})
set(ZEPHYRA_WINDOWS_ICON_RC ${CMAKE_BINARY_DIR}/generated/icon.rc)

# --- the zip -----------------------------------------------------------------------------------
# Called once both programs are defined: the programs, the sprite files in data/ (where the
# programs look beside themselves), the licences and the read-me, in one folder in the zip.
function(zephyra_windows_zip)
  target_sources(zephyra PRIVATE ${ZEPHYRA_WINDOWS_ICON_RC})
  target_sources(zephyra-headless PRIVATE ${ZEPHYRA_WINDOWS_ICON_RC})
  set(name zephyra-${PROJECT_VERSION}-windows)
  set(stage ${CMAKE_BINARY_DIR}/zip/${name})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}.zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/data ${stage}/licences
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zephyra> $<TARGET_FILE:zephyra-headless> ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${SPRITE_FILES} ${stage}/data
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/windows/README-Windows.txt ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZEPHYRA_WINDOWS_DEPS}/licences ${stage}/licences
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/${name}.zip
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${name}.zip --format=zip ${name}
    DEPENDS zephyra zephyra-headless sprites ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/windows/README-Windows.txt
    COMMENT "Packing ${name}.zip")
  add_custom_target(zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${name}.zip)
endfunction()
