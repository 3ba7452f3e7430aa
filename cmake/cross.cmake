# What the two cross builds (web/web.cmake, windows/windows.cmake) share: their libraries from a
# folder of their own, and the build-time tools run natively from a sub-build of this tree.

# zephyra_cross_libraries(DEPS INSTALLER LIB...): fails the configuration unless every LIB is in
# DEPS/lib (INSTALLER makes them), then points SDL2, zlib and libpng at DEPS.
function(zephyra_cross_libraries deps installer)
  foreach(lib IN LISTS ARGN)
    if(NOT EXISTS "${deps}/lib/${lib}")
      message(FATAL_ERROR "${deps}/lib/${lib} is missing: run ${installer} first")
    endif()
  endforeach()
  set(SDL2_DIR "${deps}/lib/cmake/SDL2" CACHE PATH "" FORCE)
  set(ZLIB_LIBRARY "${deps}/lib/libz.a" CACHE FILEPATH "" FORCE)
  set(ZLIB_INCLUDE_DIR "${deps}/include" CACHE PATH "" FORCE)
  set(PNG_LIBRARY "${deps}/lib/libpng16.a" CACHE FILEPATH "" FORCE)
  set(PNG_PNG_INCLUDE_DIR "${deps}/include" CACHE PATH "" FORCE)
endfunction()

# zephyra_native_tools([ARGS -D...] [OUTPUTS generated/FILE...] [TARGETS TARGET...]): the target
# `native-tools`, a Release build of this tree in native/ of the build folder that makes the VGA tables, the
# sprite files and the OUTPUTS and TARGETS named; the target `sprites` waits for it. Sets
# NATIVE_DIR, GEN_DIR, DATA_DIR and SPRITE_FILES for the caller, as the native build has them.
function(zephyra_native_tools)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "ARGS;OUTPUTS;TARGETS")
  set(NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
  set(GEN_DIR ${NATIVE_DIR}/generated)
  set(DATA_DIR ${NATIVE_DIR}/data)
  set(SPRITE_FILES "")
  foreach(n a b c d e f g h i j k l m n o p q r s t)
    list(APPEND SPRITE_FILES ${DATA_DIR}/${n})
  endforeach()
  set(byproducts "")
  foreach(out IN LISTS arg_OUTPUTS)
    list(APPEND byproducts ${NATIVE_DIR}/${out})
  endforeach()
  include(ExternalProject)
  ExternalProject_Add(native-tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${NATIVE_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DZEPHYRA_TESTS=OFF ${arg_ARGS}
               -DZEPHYRA_VGABIOS=${ZEPHYRA_VGABIOS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${NATIVE_DIR}
                  --target sprites generated/vga_tables.cpp ${arg_OUTPUTS} ${arg_TARGETS}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${GEN_DIR}/vga_tables.cpp ${byproducts} ${SPRITE_FILES}
    INSTALL_COMMAND ""
    STEP_TARGETS build
    USES_TERMINAL_BUILD ON)
  add_custom_target(sprites ALL DEPENDS native-tools)
  foreach(var NATIVE_DIR GEN_DIR DATA_DIR SPRITE_FILES)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()
