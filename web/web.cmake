# The browser build (emscripten): the build-time tools run natively from a sub-build of this tree in
# build-web/native, the libraries come from tools/install-web.sh (build-web/deps), the window host
# becomes zephyra.html/.js/.wasm/.data and the tape runner a node program, zephyra-headless.js.

set(ZEPHYRA_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
    "SDL2, zlib and libpng built for the web (by tools/install-web.sh)")
include(${CMAKE_SOURCE_DIR}/cmake/cross.cmake)
# Named directly: the toolchain searches only its own sysroot, whose SDL2 would be downloaded.
zephyra_cross_libraries(${ZEPHYRA_WEB_DEPS} tools/install-web.sh libSDL2.a libpng16.a libz.a)

# The program ends by throwing ProgramExit, and emscripten ignores exceptions unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
# The game and the headless host call each other; the linker takes the two archives as one group.
set(CMAKE_CXX_LINK_GROUP_USING_RESCAN "LINKER:--start-group" "LINKER:--end-group")
set(CMAKE_CXX_LINK_GROUP_USING_RESCAN_SUPPORTED TRUE)
# emcc's JavaScript passes need Debian's node modules, whichever node runs them.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# --- the tools, natively ---------------------------------------------------------------------
zephyra_native_tools(ARGS -DZEPHYRA_WINDOW=OFF)

# --- the page ----------------------------------------------------------------------------------
function(zephyra_web_page target)
  set(shell ${CMAKE_SOURCE_DIR}/web/shell.html)
  set(prejs ${CMAKE_SOURCE_DIR}/web/host.js)
  set_target_properties(${target} PROPERTIES SUFFIX .html LINK_DEPENDS "${shell};${prejs};${SPRITE_FILES}")
  # ASYNCIFY: the game's loops keep their C++ stack while the browser has its turn at every pump
  # point. The sprite files are preloaded into the current directory of the page's file system.
  # MINIFY_HTML=0: this emcc fails when it minifies a page.
  target_link_options(${target} PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sMINIFY_HTML=0
    --shell-file ${shell} --pre-js ${prejs} "SHELL:--preload-file ${DATA_DIR}@/")
  # The page's four files alone in site/, the folder to serve (the build folder holds much more).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/site
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/${target}.html ${CMAKE_BINARY_DIR}/${target}.js
            ${CMAKE_BINARY_DIR}/${target}.wasm ${CMAKE_BINARY_DIR}/${target}.data ${CMAKE_BINARY_DIR}/site/)
endfunction()

# --- the tape runner under node ----------------------------------------------------------------
function(zephyra_web_runner target)
  # NODERAWFS: the runner reads and writes the real file system from node's current directory.
  # A synchronous start, since this emscripten's loader would fetch the .wasm with node's fetch.
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0)
endfunction()
